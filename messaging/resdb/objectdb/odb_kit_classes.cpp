// The classes of this layer of the kit: the persistent base and the three locations.
#include "odb_location.h"
#include "odb_meta_class.h"

void OdbRegisterKitClasses() {
    COdbMetaClass::registerClass(1, 0, "COdbPersist", nullptr, nullptr, kOdbTagNull);
    COdbMetaClass::registerClass(kOdbLocationClass, 1, "COdbLocation", nullptr, nullptr,
                                 kOdbTagNull);
    COdbMetaClass::registerClass(kOdbContainerLocationClass, kOdbLocationClass,
                                 "COdbContainerLocation", nullptr, nullptr, kOdbTagNull);
    COdbMetaClass::registerClass(kOdbFileLocationClass, kOdbContainerLocationClass,
                                 "COdbFileLocation", &OdbMakeFileLocation, nullptr, kOdbTagNull);
}
