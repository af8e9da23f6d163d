#pragma once

#include <QComboBox>

#include <string>
#include <vector>

namespace quellary {

// The host box: an editable drop-down box whose items are the server list. Typing completes the
// text from the items, Backspace never completes, and nothing the user does adds an item: the
// list grows only through appendItem.
class HostBox : public QComboBox {
    Q_OBJECT

public:
    explicit HostBox(QWidget* parent = nullptr);

    // Appends text as the last item; the edit text, its selection and the selected item stay.
    void appendItem(const QString& text);

    // The items in program text, in list order.
    std::vector<std::string> programTextItems() const;

    bool isListOpen() const;
    // Closes the open list; with pickHighlighted, its highlighted item (if any) becomes the
    // selected item and the field's text.
    void closeList(bool pickHighlighted);

    // Opens the list with the selected item highlighted, or none when no item is selected.
    void showPopup() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Completes the field with typed as completeTyped says. False when no item begins with the
    // text it looks up.
    bool completeWith(const QString& typed);
    void deleteBackward();
    // Makes index the selected item without touching the edit field.
    void selectItemKeepingText(int index);
};

} // namespace quellary
