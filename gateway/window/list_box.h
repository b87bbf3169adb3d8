// A drop-down list with an edit part, as the station and hemisphere boxes are: a selection made
// by the program or picked from the list counts; text typed by hand selects nothing.
#pragma once

#include <QComboBox>

namespace zephrix {

class EditableList : public QComboBox {
    Q_OBJECT
public:
    /// A `sorted` list keeps its items in alphabetical order, each inserted at its place.
    explicit EditableList(bool sorted, QWidget* parent = nullptr);

    /// Adds an item (at its sorted place in a sorted list).
    void addListItem(const QString& text);
    /// Removes every item and the text.
    void clearAll();
    /// The selected item's index; -1 when none is selected or the text was typed by hand.
    int selectedIndex() const;
    /// Selects item `index`; any index outside the items selects nothing and empties the text.
    void select(int index);

private:
    bool sorted_;
    bool typed_ = false;
};

}  // namespace zephrix
