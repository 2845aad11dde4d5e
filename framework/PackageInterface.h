#pragma once

#include <QString>
#include <QtPlugin>

#include <expected>

class TGlobal;

namespace Tarvo {

// What every package exports. The framework reads the package's metadata first (see
// Tarvo::PackageMetaData) and loads the library only when it fits; then it calls initialize()
// once with the framework's registries. The package adds its window classes and services
// there and does nothing else behind the loader's back; its modules come from its metadata.
//
// initialize() returns the reason, fit for the user, when the package cannot work. The loader
// then undoes whatever the package registered, unloads it and reports the file with the reason.
// An exception escaping initialize() is treated the same way, but a package should not throw.
class IPackage
{
public:
    virtual ~IPackage() = default;
    virtual std::expected<void, QString> initialize(TGlobal &global) = 0;
};

} // namespace Tarvo

// The version in the id changes whenever IPackage itself changes.
#define IPackage_iid "com.tarvo.IPackage/2.0"
Q_DECLARE_INTERFACE(Tarvo::IPackage, IPackage_iid)
