#include "CycleContext.h"

#include "AbrirBaseDados.h"
#include "TransferPackage.h"

#include <utility>

CycleContext::CycleContext(CycleSettings settings, bool onWindowThread)
    : m_settings(std::move(settings))
    , m_onWindowThread(onWindowThread)
{
}

CycleContext CycleContext::ForWindowThread()
{
    return CycleContext(CycleSettings::FromGlobals(), true);
}

CycleContext::~CycleContext()
{
    FecharBaseDados(m_conn);
}

QString CycleContext::packageFolder()
{
    // One folder for the job: a folder per package cost more than a small document's transfer.
    if (!std::exchange(m_packagesTried, true))
        m_packages = TransferPackage::MakeWorkFolder();
    return m_packages ? m_packages->path() : QString();
}
