/*
 * Builds the one application object, which registers itself in a file-scope pointer so the free
 * functions theApp, LookupFileIcon, SharedPicture and NameLineFont can reach it while it lives.
 * InitInstance runs the start-up. Only the first running instance goes on; a later one asks the
 * first to raise its window and exits. The first loads the shared pictures, picks the role from
 * the current folder and runs the restore or the backup dialog modally, with the raise request
 * wired to that dialog.
 */
#include "app/BackupApp.h"

#include <QApplication>
#include <cassert>

#include "app/CloseOnSignal.h"
#include "app/RaiseInstance.h"
#include "app/Resources.h"
#include "app/RoleChoice.h"
#include "app/SingleInstance.h"
#include "archive/BlockCodec.h"
#include "disc/DiscLayer.h"
#include "backup/CBackup.h"
#include "restore/CRestore.h"
#include "restore/SharedLook.h"

namespace corvane {

namespace {

// Set by the constructor and cleared by the destructor. theApp asserts it is set, so the free
// accessors below work only while the object exists.
CBackupApp* current = nullptr;

QFont MakeDialogFont() {
    QFont font;
    font.setPixelSize(10);
    font.setWeight(QFont::Normal);
    font.setStyleStrategy(QFont::PreferQuality);
    return font;
}

// The connection and the CloseOnSignal object last only while the dialog runs modally; the result
// is always 0, whatever the dialog returns.
template <class Dialog>
int RunMainDialog(SingleInstance& instance, Dialog& dialog) {
    QObject::connect(&instance, &SingleInstance::raiseRequested, &dialog,
                     [&dialog](quint32 key) { RaiseWindowFor(&dialog, key); });
    CloseOnSignal closer(dialog);
    dialog.exec();
    return 0;
}

}  // namespace

CBackupApp::CBackupApp() : dialogFont(MakeDialogFont()), byteTable(corvane::byteTable) {
    LoadResources();
    assert(!current);
    current = this;
}

CBackupApp::~CBackupApp() { current = nullptr; }

CBackupApp& theApp() {
    assert(current);
    return *current;
}

int LookupFileIcon(std::string path) { return theApp().LookupFileIcon(std::move(path)); }

const QIcon& SharedPicture(int index) { return theApp().imageList.At(index); }

const QFont& NameLineFont() { return theApp().dialogFont; }

void CBackupApp::LoadFixedImages() {
    // Guards against adding the pictures twice, so their indexes 0 to 3 stay fixed for
    // SharedPicture.
    if (imageList.Count() > 0) return;
    imageList.Add(QIcon(QStringLiteral(":/res/folder_yellow.png")));
    imageList.Add(QIcon(QStringLiteral(":/res/disc.png")));
    imageList.Add(QIcon(QStringLiteral(":/res/stick.png")));
    imageList.Add(QIcon(QStringLiteral(":/res/folder_red.png")));
}

int CBackupApp::InitInstance() {
    SingleInstance instance;
    // A later instance only signals the first one and returns exit code 0 without showing any
    // window.
    if (!instance.BecomeFirst()) {
        SingleInstance::SendRaise();
        return 0;
    }
    QCoreApplication::setOrganizationName(QStringLiteral("Quorrel"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/res/program.png")));
    LoadFixedImages();

    if (ChooseRole(CurrentFolder()) == Role::Restore) {
        CRestore window;
        window.lastDestination = &lastDestination;
        return RunMainDialog(instance, window);
    }
    BackupWindowServices services{[] {
                                      DiscLayerOptions options{DefaultImageRecorders(DefaultImageFolder()), true};
                                      return std::shared_ptr<IDiscMaster>(CreateDiscMaster(options));
                                  },
                                  "/", PickFolderWithDialog, true};
    CBackup window(std::move(services));
    return RunMainDialog(instance, window);
}

}  // namespace corvane
