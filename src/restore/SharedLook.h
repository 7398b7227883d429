#pragma once
// What the restore tree and the properties dialog take from the application object, which
// holds it for the whole run: the tree's pictures with the desktop's icons of file types, and
// the font of the name line. The app layer defines these (app/BackupApp.cpp); they are only
// valid while the application object exists.

#include <QFont>
#include <QIcon>
#include <string>

namespace corvane {

// The picture index of the desktop's icon for a file type (CBackupApp::LookupFileIcon).
int LookupFileIcon(std::string path);
// The picture at an index: a FixedImage or one LookupFileIcon gave.
const QIcon& SharedPicture(int index);
// The font of the properties dialog's name line.
const QFont& NameLineFont();

}  // namespace corvane
