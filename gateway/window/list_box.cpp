#include "gateway/window/list_box.h"

#include <QLineEdit>

namespace zephrix {

namespace {

// Alphabetical, as the system's sorted lists are: letters compare without regard to case, and
// only texts that differ in case alone are ordered by it.
bool SortsBefore(const QString& a, const QString& b) {
    const int folded = QString::compare(a, b, Qt::CaseInsensitive);
    return folded != 0 ? folded < 0 : QString::compare(a, b, Qt::CaseSensitive) < 0;
}

}  // namespace

EditableList::EditableList(bool sorted, QWidget* parent) : QComboBox(parent), sorted_(sorted) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] { typed_ = true; });
    connect(this, &QComboBox::activated, this, [this] { typed_ = false; });
}

void EditableList::addListItem(const QString& text) {
    int at = count();
    if (sorted_) {
        at = 0;
        while (at < count() && !SortsBefore(text, itemText(at))) {
            ++at;
        }
    }
    // Inserting into an empty list would select the new item; the selection stays as it was.
    const int selected = currentIndex();
    const QString shown = currentText();
    insertItem(at, text);
    if (selected < 0) {
        setCurrentIndex(-1);
        setEditText(shown);
    }
}

void EditableList::clearAll() {
    clear();
    clearEditText();
    typed_ = false;
}

int EditableList::selectedIndex() const {
    return typed_ ? -1 : currentIndex();
}

void EditableList::select(int index) {
    typed_ = false;
    setCurrentIndex(index >= 0 && index < count() ? index : -1);
    if (currentIndex() < 0) {
        clearEditText();
    }
}

}  // namespace zephrix
