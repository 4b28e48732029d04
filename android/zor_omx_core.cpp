// The OpenMAX IL core of the one registered component.
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "zor_omx_context.h"
#include "zor_omx_log.h"

namespace {

// Hands out handles to one registered component, at most two recorded at a time, and answers name
// and role queries about it. OMX_GetHandle builds a component and records it in a slot;
// OMX_FreeHandle finds the handle there, clears the slot and tears the component down. g_coreLock
// guards the slots and the count of nested OMX_Init calls, while the queries read tables that
// nothing here writes and take no lock.
constexpr const char *omx_components_role[] = {ZOR_OMX_COMPONENT_ROLE};
constexpr std::size_t kNameBytes = OMX_MAX_STRINGNAME_SIZE;
constexpr int kAliveSlots = 2;

// Components are created and freed from several objects' lifetimes, so the
// tables are guarded and only the first of nested OMX_Init calls clears them.
std::mutex g_coreLock;
unsigned g_initCount = 0;
// A null entry is a free slot; a handle found here has not yet been passed to OMX_FreeHandle.
OMX_HANDLETYPE omx_components_alive[kAliveSlots];
FILE *fp_dbg = nullptr;
pthread_mutex_t dbg_mutex;

void copyName(OMX_U8 *out, const char *text) {
  // strncpy pads with zeros up to kNameBytes, so the caller's buffer must have that full size even
  // for a short name.
  std::strncpy(reinterpret_cast<char *>(out), text, kNameBytes);
  out[kNameBytes - 1] = '\0';
}

}  // namespace

extern "C" {

// The registered components (the standard's table), parallel to the roles.
OMX_COMPONENTREGISTERTYPE OMX_ComponentRegistered[] = {{ZOR_OMX_COMPONENT_NAME, OMX_ZORDec_ComponentInit}};

OMX_ERRORTYPE OMX_Init(void) {
  std::lock_guard<std::mutex> guard(g_coreLock);
  fp_dbg = stderr;
  ZOR_OMX_LOG("%s\n", "OMX_Init");
  if (g_initCount > 0) {
    ++g_initCount;
    return OMX_ErrorNone;
  }
  for (OMX_HANDLETYPE &slot : omx_components_alive) slot = nullptr;
  // On failure the count stays 0, so the next OMX_Init starts from the beginning again.
  if (pthread_mutex_init(&dbg_mutex, nullptr) != 0) return OMX_ErrorInsufficientResources;
  ++g_initCount;
  return OMX_ErrorNone;
}

OMX_ERRORTYPE OMX_Deinit(void) {
  std::lock_guard<std::mutex> guard(g_coreLock);
  ZOR_OMX_LOG("%s\n", "OMX_Deinit");
  // The test on the left keeps a surplus OMX_Deinit from wrapping the unsigned count below 0.
  if (g_initCount > 0 && --g_initCount == 0) pthread_mutex_destroy(&dbg_mutex);
  return OMX_ErrorNone;
}

OMX_ERRORTYPE OMX_GetHandle(OMX_HANDLETYPE *pHandle, OMX_STRING cComponentName, OMX_PTR pAppData,
                            OMX_CALLBACKTYPE *pCallBacks) {
  if (!pHandle || !cComponentName || !pCallBacks) return OMX_ErrorBadParameter;
  const OMX_COMPONENTREGISTERTYPE &row = OMX_ComponentRegistered[0];
  if (std::strcmp(cComponentName, row.pName) != 0) return OMX_ErrorComponentNotFound;
  std::lock_guard<std::mutex> guard(g_coreLock);
  int slot = 0;
  while (slot < kAliveSlots && omx_components_alive[slot]) ++slot;
  if (slot == kAliveSlots) return OMX_ErrorInsufficientResources;
  auto *handle = static_cast<OMX_COMPONENTTYPE *>(std::calloc(1, sizeof(OMX_COMPONENTTYPE)));
  if (!handle) return OMX_ErrorInsufficientResources;
  // Runs with g_coreLock held, as does SetCallbacks below. The mutex is not recursive, so neither
  // may call a core function that takes it.
  OMX_ERRORTYPE result = row.pInitialize(handle);
  if (result != OMX_ErrorNone) {
    std::free(handle);
    return result;
  }
  result = handle->SetCallbacks(handle, pCallBacks, pAppData);
  if (result != OMX_ErrorNone) {
    // Initialisation has succeeded by now, so the component must be taken down before its memory
    // goes; the failure path above frees the memory alone.
    handle->ComponentDeInit(handle);
    std::free(handle);
    return result;
  }
  // Recorded and handed out only after every step succeeded; on an error *pHandle is left
  // untouched.
  omx_components_alive[slot] = handle;
  *pHandle = handle;
  return OMX_ErrorNone;
}

OMX_ERRORTYPE OMX_FreeHandle(OMX_HANDLETYPE hComponent) {
  ZOR_OMX_LOG("%s hComponent=%p\n", "OMX_FreeHandle", hComponent);
  if (!hComponent) return OMX_ErrorBadParameter;
  {
    std::lock_guard<std::mutex> guard(g_coreLock);
    int slot = 0;
    while (slot < kAliveSlots && omx_components_alive[slot] != hComponent) ++slot;
    // The handle is compared, not dereferenced, up to here, so freeing one a second time ends with
    // this error once its slot is empty.
    if (slot == kAliveSlots) return OMX_ErrorInvalidComponent;
    omx_components_alive[slot] = nullptr;
  }
  // Outside the lock: the thread's last callbacks may reach the core.
  auto *handle = static_cast<OMX_COMPONENTTYPE *>(hComponent);
  const OMX_ERRORTYPE result = handle->ComponentDeInit(handle);
  if (result != OMX_ErrorNone) return result;
  std::free(handle);
  return OMX_ErrorNone;
}

OMX_ERRORTYPE OMX_ComponentNameEnum(OMX_STRING cComponentName, OMX_U32 nNameLength, OMX_U32 nIndex) {
  ZOR_OMX_LOG("%s\n", "OMX_ComponentNameEnum");
  if (nIndex != 0) return OMX_ErrorNoMore;
  const char *name = OMX_ComponentRegistered[0].pName;
  // The terminator needs room too: a name of 10 characters takes an nNameLength of at least 11.
  if (!cComponentName || std::strlen(name) >= nNameLength) return OMX_ErrorBadParameter;
  std::memcpy(cComponentName, name, std::strlen(name) + 1);
  return OMX_ErrorNone;
}

OMX_ERRORTYPE OMX_GetComponentsOfRole(OMX_STRING role, OMX_U32 *pNumComps, OMX_U8 **compNames) {
  ZOR_OMX_LOG("%s role = %s\n", "OMX_GetComponentsOfRole", role ? role : "");
  if (!role || !pNumComps) return OMX_ErrorBadParameter;
  // The count is the caller's room on entry and the number of matches on return, so it is read
  // before being overwritten. With room 0 or no array, only the count comes back.
  const OMX_U32 room = *pNumComps;
  if (std::strncmp(role, omx_components_role[0], kNameBytes) != 0) {
    *pNumComps = 0;
    return OMX_ErrorNone;
  }
  *pNumComps = 1;
  if (compNames && room >= 1 && compNames[0]) copyName(compNames[0], OMX_ComponentRegistered[0].pName);
  return OMX_ErrorNone;
}

OMX_ERRORTYPE OMX_GetRolesOfComponent(OMX_STRING compName, OMX_U32 *pNumRoles, OMX_U8 **roles) {
  if (!compName || !pNumRoles) return OMX_ErrorBadParameter;
  if (std::strncmp(compName, OMX_ComponentRegistered[0].pName, kNameBytes) != 0) return OMX_ErrorNone;
  // Must come before the count is overwritten, since *pNumRoles still holds the caller's room
  // here.
  if (*pNumRoles != 0 && roles && roles[0]) copyName(roles[0], omx_components_role[0]);
  *pNumRoles = 1;
  return OMX_ErrorNone;
}

OMX_ERRORTYPE OMX_SetupTunnel(OMX_HANDLETYPE, OMX_U32, OMX_HANDLETYPE, OMX_U32) { return OMX_ErrorNotImplemented; }

OMX_ERRORTYPE OMX_GetContentPipe(OMX_HANDLETYPE *, OMX_STRING) { return OMX_ErrorNotImplemented; }

}  // extern "C"
