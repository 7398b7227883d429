/*
 * CMyTree is a one-column tree that the catalogue code drives through CatalogItem pointers. Every
 * non-null CatalogItem is treated as a CTreeItem, and a null parent stands for the invisible root,
 * so top-level items use the same calls as nested ones. Insert and SetLook both go through Show,
 * which keeps an item's look, image index, text and icon in step. A CTreeItem supplies a tooltip
 * only when it carries a file record.
 */
#include "restore/CMyTree.h"

#include <QHeaderView>

#include "restore/ImageList.h"
#include "restore/SharedLook.h"

namespace corvane {

namespace {

// The icon cache's key of a file name: its tail from the last dot on (".txt"), or the whole
// name when it has no dot.
std::string IconKeyOf(const QString& name) {
    // Case is kept and only the last dot counts, so "a.tar.gz" gives ".gz" and "README" gives
    // "README".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return (dot < 0 ? name : name.mid(dot)).toStdString();
}

// Only File items consult the icon cache by name. Folder, Placeholder and any unlisted look fall
// through to the folder image.
int ImageOf(ItemLook look, const QString& text) {
    switch (look) {
        case ItemLook::Drive:
            return kImageStick;
        case ItemLook::Backup:
            return kImageDisc;
        case ItemLook::LockedFolder:
            return kImageLockedFolder;
        case ItemLook::File:
            return LookupFileIcon(IconKeyOf(text));
        case ItemLook::Folder:
        case ItemLook::Placeholder:
            break;
    }
    return kImageFolder;
}

// The tip of a file item: its creation and last-write times.
QString FileTipText(const CItemData& file) {
    static constexpr const char* kTipTimePattern = "%A %B %d, %Y  %I%M%p";
    return QStringLiteral("Created:\t%1\nLast Modified:\t%2")
        .arg(QString::fromLocal8Bit(FormatTime(file.created, kTipTimePattern)),
             QString::fromLocal8Bit(FormatTime(file.modified, kTipTimePattern)));
}

}  // namespace

// Every role except tooltips goes to the base class. Items with no record or a non-file record
// return an empty QVariant, so they show no tip.
QVariant CTreeItem::data(int column, int role) const {
    if (role != Qt::ToolTipRole) return QTreeWidgetItem::data(column, role);
    if (record && record->kind == kFileItem) return FileTipText(*record);
    return {};
}

CMyTree::CMyTree(QWidget* parent) : QTreeWidget(parent) {
    setColumnCount(1);
    header()->hide();
    setIconSize(QSize(16, 16));
    setRootIsDecorated(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
}

// The flag is stored either way. The custom cursor's hotspot sits one pixel in from the top-left
// corner.
void CMyTree::SetShowLoadingCursor(bool show) {
    showLoadingCursor_ = show;
    if (show)
        viewport()->setCursor(QCursor(QPixmap(QStringLiteral(":/res/loading_cursor.png")), 1, 1));
    else
        viewport()->unsetCursor();
}

// Returns null for a null item or for any item whose type is not CTreeItem::kType, so callers can
// test the result instead of casting blindly.
CTreeItem* CMyTree::ItemOf(QTreeWidgetItem* item) {
    return item && item->type() == CTreeItem::kType ? static_cast<CTreeItem*>(item) : nullptr;
}

// A null parent maps to the invisible root, which is how top-level children are counted, fetched
// and inserted.
QTreeWidgetItem* CMyTree::WidgetOf(const CatalogItem* parent) const {
    if (!parent) return invisibleRootItem();
    return const_cast<CTreeItem*>(static_cast<const CTreeItem*>(parent));
}

int CMyTree::ChildCount(const CatalogItem* parent) const { return WidgetOf(parent)->childCount(); }

// Returns null when index is out of range, since child() gives null then and ItemOf passes it
// through.
CatalogItem* CMyTree::Child(const CatalogItem* parent, int index) const {
    return ItemOf(WidgetOf(parent)->child(index));
}

std::string CMyTree::Text(const CatalogItem* item) const { return WidgetOf(item)->text(0).toStdString(); }

// The image is set before the icon because SharedPicture reads the new item->image.
void CMyTree::Show(CTreeItem* item, const QString& text, ItemLook look) {
    item->look = look;
    item->image = ImageOf(look, text);
    item->setText(0, text);
    item->setIcon(0, SharedPicture(item->image));
}

CatalogItem* CMyTree::Insert(CatalogItem* parent, int index, const std::string& text, ItemLook look) {
    auto* item = new CTreeItem;
    Show(item, QString::fromStdString(text), look);
    WidgetOf(parent)->insertChild(index, item);
    return item;
}

void CMyTree::SetLook(CatalogItem* item, const std::string& text, ItemLook look) {
    Show(static_cast<CTreeItem*>(item), QString::fromStdString(text), look);
}

// Deleting a Qt tree item detaches it from its parent and deletes all its children with it.
void CMyTree::DeleteSubtree(CatalogItem* item) { delete static_cast<CTreeItem*>(item); }

}  // namespace corvane
