#pragma once
#include <QString>
#include <functional>

class QLineEdit;

namespace searchkeys {

// Reports every key typed into the field as a text of one character (Return
// as code 13, Enter as code 3) to onKey; a handler's true consumes the key.
void watch(QLineEdit *field, std::function<bool(const QString &key)> onKey);

} // namespace searchkeys
