// Tolvane's controls as its tests reach them: by the object name each control carries (its
// established name, "ButtonSend", "EditMin" ...), as Zephrix's tests find theirs.
#pragma once

#include <QString>
#include <QWidget>
#include <stdexcept>
#include <string>

namespace sendertest {

/// The control of `window` named `name`; raises when it has none of that name and type.
template <typename T>
T* Control(const QWidget& window, const char* name) {
    T* found = window.findChild<T*>(QString::fromLatin1(name));
    if (found == nullptr) {
        throw std::logic_error(std::string("no control named ") + name);
    }
    return found;
}

}  // namespace sendertest
