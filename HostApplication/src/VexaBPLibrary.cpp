/*
 * Forwards each call to the global function of the same name; the leading :: keeps a member from
 * calling itself.
 */
#include "IGlueLibrary.h"

KoCoreBrowserPluginGlue* VexaBPLibrary::CreateGlueObject(IGlueCallbacks* callbacks) {
    return ::CreateGlueObject(callbacks);
}

void VexaBPLibrary::DeleteGlueObject(KoCoreBrowserPluginGlue* glue) {
    ::DeleteGlueObject(glue);
}

void VexaBPLibrary::Finalize() {
    ::Finalize();
}
