#pragma once
#include <QString>

namespace tavelin {

// The bundle identifier from Contents/Info.plist, read as text: the line after
// the first "<key>CFBundleIdentifier</key>" line (trimmed, any letter case),
// without its "<string>" and "</string>". "Not Found" when the file is missing
// or unreadable, or the key or its value line is missing.
QString getbundleid();

// The folder named by the bundle identifier in the user's data folder. Made
// when missing; nothing is put in it. Throws WriterError when it cannot be made.
QString ensurebundlefolder();

} // namespace tavelin
