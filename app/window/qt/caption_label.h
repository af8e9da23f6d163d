#pragma once

#include <QLabel>

namespace quellary {

// A label whose caption, when wider than the label, is drawn narrowed to fit its width, as a
// condensed face would draw it. The window is laid out for "MS Sans Serif", and the desktop's face
// may be wider. Narrowing as it draws costs no font of its own: a stretched font would be looked
// up and loaded through fontconfig at the window's start, which then takes noticeably longer.
class CaptionLabel : public QLabel {
public:
    explicit CaptionLabel(const QString& caption, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace quellary
