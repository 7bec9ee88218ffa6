#include "CycleContext.h"

#include "AbrirBaseDados.h"

#include <utility>

namespace dravik {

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

} // namespace dravik
