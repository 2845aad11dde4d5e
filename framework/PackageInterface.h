#pragma once

#include <QtPlugin>

class TGlobal;

// What every package exports. The framework calls initialize() once, right after loading the
// file, with the framework's registries; the package adds its window classes, modules and
// services there and does nothing else behind the loader's back. initialize() must not throw.
class IPackage
{
public:
    virtual ~IPackage() = default;
    virtual void initialize(TGlobal &global) = 0;
};

#define IPackage_iid "com.tarvo.IPackage/1.0"
Q_DECLARE_INTERFACE(IPackage, IPackage_iid)
