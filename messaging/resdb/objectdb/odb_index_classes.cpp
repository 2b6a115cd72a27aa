// The node classes of the B-tree layer and the select types, registered at first use of the
// application object.
#include "odb_blob.h"
#include "odb_class_index.h"
#include "odb_free_list.h"
#include "odb_id_index.h"
#include "odb_inode.h"
#include "odb_key_index.h"
#include "odb_laundry.h"
#include "odb_meta_class.h"
#include "odb_select_registry.h"

// Fills the metaclass registry so that a node can be made from its class number alone. The index
// fill looks a number up, raises when it finds no factory, and uses the key procedure to build an
// object's search key when it takes an entry out again. Classes registered with a null procedure
// have no such key.
void OdbRegisterIndexClasses() {
    COdbMetaClass::registerClass(kOdbFreeListRootID, 0, "COdbFreeList", &OdbMakeFreeList, nullptr,
                                 kOdbTagNull);
    COdbMetaClass::registerClass(kOdbInodeClass, 0, "COdbInode", &OdbMakeInode, nullptr,
                                 kOdbTagNull);
    COdbMetaClass::registerClass(7, 0, "COdbIDIndex", &OdbMakeIDIndex, &OdbIDIndexKeyProc,
                                 kOdbTagNull);
    COdbMetaClass::registerClass(11, 0, "COdbIDList", &OdbMakeIDList, &OdbIDIndexKeyProc,
                                 kOdbTagNull);
    // COdbInode compares the literal numbers -8 and -7 when it steers searches by first keys, so
    // both places must agree.
    COdbMetaClass::registerClass(-8, 0, "COdbULongIndex", &OdbMakeULongIndex, &OdbULongIndexKeyProc,
                                 kOdbTypeULong);
    COdbMetaClass::registerClass(-7, 0, "COdbLongIndex", &OdbMakeLongIndex, &OdbLongIndexKeyProc,
                                 kOdbTypeLong);
    COdbMetaClass::registerClass(kOdbLaundryClass, 0, "COdbLaundry", &OdbMakeLaundry, nullptr,
                                 kOdbTagNull);
    COdbMetaClass::registerClass(kOdbBlobClass, 1, "COdbBlob", &OdbMakeBlob, nullptr, kOdbTagNull);
    OdbRegisterSelectTypes();
    OdbInstallBlobHooks();
    OdbRegisterClassIndexClasses();
}
