#pragma once

#include "KoCoreBrowserPluginGlue.h"

// The core library's three exported functions, as the host calls them; tests give the
// host a library of their own.
class IGlueLibrary {
public:
    virtual ~IGlueLibrary() = default;

    virtual KoCoreBrowserPluginGlue* CreateGlueObject(IGlueCallbacks* callbacks) = 0;
    virtual void DeleteGlueObject(KoCoreBrowserPluginGlue* glue) = 0;
    virtual void Finalize() = 0;
};

// libVexaBP, linked at load time.
class VexaBPLibrary : public IGlueLibrary {
public:
    KoCoreBrowserPluginGlue* CreateGlueObject(IGlueCallbacks* callbacks) override;
    void DeleteGlueObject(KoCoreBrowserPluginGlue* glue) override;
    void Finalize() override;
};
