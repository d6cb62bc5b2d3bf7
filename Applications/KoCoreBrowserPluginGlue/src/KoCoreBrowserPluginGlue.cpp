/*
 * Backs the exported functions with the implementation class and releases the process-wide
 * settings and logger at the end.
 */
#include "KoCoreBrowserPluginGlue.h"

#include "GlueLog.h"
#include "KoConfiguration.h"
#include "KoCoreBrowserPluginGlueImp.h"
#include "KoLogger.h"
#include "KoSingleton.h"

KoCoreBrowserPluginGlue* CreateGlueObject(IGlueCallbacks* callbacks) {
    return callbacks == nullptr ? nullptr : KoCoreBrowserPluginGlueImp::CreateInstance(callbacks);
}

// The cast gives null for a foreign object and deleting null does nothing, so such an object stays
// with its owner.
void DeleteGlueObject(KoCoreBrowserPluginGlue* glue) {
    KoCoreBrowserPluginGlueImp::DeleteInstance(dynamic_cast<KoCoreBrowserPluginGlueImp*>(glue));
}

void Finalize() {
    GlueLog::Info("Finalize");
    // The logger goes last: whatever is released before it may still log.
    KoSingleton<KoConfiguration>::DeleteInstance();
    KoSingleton<KoLogger>::DeleteInstance();
}
