#pragma once
#include <QApplication>
#include <QFont>

// The desktop's UI font at a size in pixels (0: the default size).
inline QFont uiFont(int size, bool bold)
{
    QFont f = QApplication::font();
    if (size > 0)
        f.setPixelSize(size);
    f.setBold(bold);
    return f;
}
