/*
 * Keeps the job's settings copy and closes its database connection when the context goes.
 */
#include "CycleContext.h"

#include "AbrirBaseDados.h"

#include <utility>

namespace dravik {

CycleContext::CycleContext(CycleSettings settings)
    : m_settings(std::move(settings))
{
}

CycleContext::~CycleContext()
{
    FecharBaseDados(m_conn);
}

} // namespace dravik
