/*
 * Picks the restore role when the current folder lies on an optical disc in the mount table read
 * under the system root, backup otherwise.
 */
#include "app/RoleChoice.h"

#include "platform/MountTable.h"

namespace corvane {

Role ChooseRole(const std::string& currentFolder, const std::string& systemRoot) {
    if (currentFolder.empty()) return Role::Backup;
    return IsOnOpticalDisc(ReadMountTable(systemRoot), currentFolder) ? Role::Restore : Role::Backup;
}

}  // namespace corvane
