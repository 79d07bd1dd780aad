// The seven exports of a plug-in module, as a module declares and defines them.
//
// A module defines all seven with these exact signatures; hosts bind them by name through
// CqemModule (core/config/module.h). Each entry catches every exception inside it and returns
// 0xE100FFFF, and stores its status through plResult when that is not null.
#pragma once

#include <type_traits>

#include "core/config/module.h"
#include "platform/automation/ole_types.h"
#include "platform/os/types.h"

#define QEM_MODULE_EXPORT __attribute__((visibility("default")))

extern "C" {
// Checks the record (null: 0xE100FFF9; cbSize below 20: 0xE100FFFC), writes dwOrder and dwFlags,
// reads the module's settings. A status of 0 or below makes the host free the module at once,
// without finalize.
QEM_MODULE_EXPORT DWORD initialize(tagSqemModuleInfo* pInfo);
// Stops the module before the host frees it.
QEM_MODULE_EXPORT DWORD finalize();
// Opens a job of type vJob; its handle goes to *plJob. Handle 0 stands for the module itself.
QEM_MODULE_EXPORT DWORD SetJob(VARIANT vJob, LONG lFlags, LONG* plJob, LONG* plResult);
// Runs the job with its parameters; the results stay in the job.
QEM_MODULE_EXPORT DWORD DoJob(LONG lJob, VARIANT vParams, LONG lFlags, LONG* plResult);
// Frees the job; its handle is unknown afterwards (0xE100FFFE).
QEM_MODULE_EXPORT DWORD CloseJob(LONG lJob, LONG lFlags, LONG* plResult);
// Stores one parameter of the job (or, with lJob 0, of the module).
QEM_MODULE_EXPORT DWORD SetData(LONG lJob, VARIANT vKey, VARIANT vValue, LONG lFlags,
                                LONG* plResult);
// Clears *pvValue and copies one result of the job (or, with lJob 0, of the module) into it.
QEM_MODULE_EXPORT DWORD GetData(LONG lJob, VARIANT vKey, LONG lFlags, VARIANT* pvValue,
                                LONG* plResult);
}

// The declarations above must match the binder's entry-point types exactly.
static_assert(std::is_same_v<decltype(&initialize), CqemModule::InitializeProc>);
static_assert(std::is_same_v<decltype(&finalize), CqemModule::FinalizeProc>);
static_assert(std::is_same_v<decltype(&SetJob), CqemModule::SetJobProc>);
static_assert(std::is_same_v<decltype(&DoJob), CqemModule::DoJobProc>);
static_assert(std::is_same_v<decltype(&CloseJob), CqemModule::CloseJobProc>);
static_assert(std::is_same_v<decltype(&SetData), CqemModule::SetDataProc>);
static_assert(std::is_same_v<decltype(&GetData), CqemModule::GetDataProc>);
