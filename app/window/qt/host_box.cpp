#include "app/window/qt/host_box.h"

#include "app/window/completion.h"
#include "app/window/qt/key_modifiers.h"
#include "app/window/qt/program_text.h"
#include "app/window/window_layout.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyledItemDelegate>

#include <algorithm>
#include <optional>

namespace quellary {
namespace {

// Rows of the open list at the window's fixed item height.
class FixedHeightDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(kHostListItemHeight);
        return size;
    }
};

// A key that types text: printable characters with modifiers that type (see modifiersTypeText).
bool typesText(const QKeyEvent& event)
{
    if (!modifiersTypeText(keyModifiersOf(event)))
        return false;
    const QString text = event.text();
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint(); });
}

bool plainBackspace(const QKeyEvent& event)
{
    return event.key() == Qt::Key_Backspace &&
        !(event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

// The state of an edit field that changing the selected item would overwrite.
struct EditState {
    explicit EditState(const QLineEdit& edit)
        : text(edit.text())
        , cursor(edit.cursorPosition())
        , selectionStart(edit.selectionStart())
        , selectionLength(static_cast<int>(edit.selectedText().size()))
    {
    }

    void restore(QLineEdit& edit) const
    {
        if (edit.text() != text)
            edit.setText(text);
        if (selectionStart < 0)
            edit.setCursorPosition(cursor);
        else if (cursor == selectionStart)
            edit.setSelection(selectionStart + selectionLength, -selectionLength);
        else
            edit.setSelection(selectionStart, selectionLength);
    }

    QString text;
    int cursor;
    int selectionStart;
    int selectionLength;
};

} // namespace

HostBox::HostBox(QWidget* parent)
    : QComboBox(parent)
{
    setEditable(true);
    // The box's own completer completes differently (it keeps the item's letter case).
    setCompleter(nullptr);
    setInsertPolicy(QComboBox::NoInsert);
    setMaxVisibleItems(kHostListMostRows);
    setItemDelegate(new FixedHeightDelegate(this));
    setFocusPolicy(Qt::StrongFocus);
    // Some Qt versions' box picks the matching item when the field loses the focus, replacing the
    // text as typed by the item's letter case.
    disconnect(lineEdit(), &QLineEdit::editingFinished, this, nullptr);
}

void HostBox::appendItem(const QString& text)
{
    const int selected = currentIndex();
    const EditState edit(*lineEdit());
    // An empty box selects its first item as it arrives.
    addItem(text);
    if (currentIndex() != selected) {
        setCurrentIndex(selected);
        edit.restore(*lineEdit());
    }
}

std::vector<std::string> HostBox::programTextItems() const
{
    std::vector<std::string> items;
    items.reserve(static_cast<std::size_t>(count()));
    for (int i = 0; i < count(); ++i)
        items.push_back(toProgramText(itemText(i)));
    return items;
}

bool HostBox::isListOpen() const
{
    return view()->isVisible();
}

void HostBox::showPopup()
{
    QComboBox::showPopup();
    // The box would highlight its first item, and Enter would then pick it.
    if (currentIndex() < 0) {
        view()->selectionModel()->clear();
        view()->setCurrentIndex(QModelIndex());
    }
}

void HostBox::keyPressEvent(QKeyEvent* event)
{
    if (typesText(*event) && completeWith(event->text())) {
        event->accept();
        return;
    }
    if (plainBackspace(*event)) {
        deleteBackward();
        event->accept();
        return;
    }
    QComboBox::keyPressEvent(event);
}

void HostBox::closeList(bool pickHighlighted)
{
    const QModelIndex highlighted = view()->currentIndex();
    if (pickHighlighted && highlighted.isValid())
        setCurrentIndex(highlighted.row());
    hidePopup();
}

bool HostBox::completeWith(const QString& typed)
{
    QLineEdit& edit = *lineEdit();
    const QString text = edit.text();
    TypingField field{toProgramText(text), 0, 0};
    if (edit.hasSelectedText()) {
        field.selectionStart = toProgramText(text.left(edit.selectionStart())).size();
        field.selectionLength = toProgramText(edit.selectedText()).size();
    }
    const std::optional<Completion> completion =
        completeTyped(programTextItems(), field, toProgramText(typed));
    if (!completion)
        return false;

    // The field counts UTF-16 units, the completion bytes of program text.
    const QString shown = fromProgramText(completion->text);
    const auto restStart =
        static_cast<int>(fromProgramText(completion->text.substr(0, completion->selectionStart)).size());
    setCurrentIndex(static_cast<int>(completion->item));
    edit.setText(shown);
    edit.setSelection(restStart, static_cast<int>(shown.size()) - restStart);
    return true;
}

void HostBox::deleteBackward()
{
    selectItemKeepingText(-1);
    lineEdit()->backspace();
}

void HostBox::selectItemKeepingText(int index)
{
    if (currentIndex() == index)
        return;
    const EditState edit(*lineEdit());
    setCurrentIndex(index);
    edit.restore(*lineEdit());
}

} // namespace quellary
