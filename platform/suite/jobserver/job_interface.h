// IqemJob: the job object's interface, and the class and property ids of the job server.
//
// A job object carries one job between a caller, the job server and the kernel: its job id and
// its data as numbered properties holding VARIANTs. Every method returns an HRESULT and stores
// the job's result code in its last argument; a call succeeded when the HRESULT is not
// negative and the stored result is above 0.
#pragma once

#include "platform/automation/interfaces.h"
#include "platform/contract/item_ids.h"

// {95384359-F591-4657-AA73-A2C162FEB2FB}
inline constexpr IID IID_IqemJob = {
    0x95384359, 0xF591, 0x4657, {0xAA, 0x73, 0xA2, 0xC1, 0x62, 0xFE, 0xB2, 0xFB}};
// {0E9387AF-480E-4680-8EC4-03249DE10266}: Quillbox.Job1, Quillbox.Job1.1
inline constexpr CLSID CLSID_QuillboxJob1 = {
    0x0E9387AF, 0x480E, 0x4680, {0x8E, 0xC4, 0x03, 0x24, 0x9D, 0xE1, 0x02, 0x66}};
inline constexpr const char* kQuillboxJob1ProgId = "Quillbox.Job1";
inline constexpr const char* kQuillboxJob1VersionProgId = "Quillbox.Job1.1";
// {452F36D4-4865-474E-9239-C4BB557A3230}: Quillbox.Job, Quillbox.Job.1 (the same job objects)
inline constexpr CLSID CLSID_QuillboxJob = {
    0x452F36D4, 0x4865, 0x474E, {0x92, 0x39, 0xC4, 0xBB, 0x55, 0x7A, 0x32, 0x30}};
inline constexpr const char* kQuillboxJobProgId = "Quillbox.Job";
inline constexpr const char* kQuillboxJobVersionProgId = "Quillbox.Job.1";

// The property that holds the job id (SetJob writes it).
inline constexpr DWORD kJobIdProperty = 0xF0030001u;
// The batch property. SetData of it with a VT_ARRAY | VT_VARIANT holding id, value, id, value ...
// stores every pair as SetData would, in one call and all or none (0xE100FFFC for an odd count,
// an id that is no number, a nested batch or more pairs than the limit); GetData of it answers
// the limit, pairs per call, as VT_I4. A job object in another process answers each call over
// the wire, so a job that writes many results sends them in one.
inline constexpr DWORD kJobItemBatchProperty = 0xF0030002u;
inline constexpr LONG kJobItemBatchLimit = 1024;
// The copy property: GetData of it answers every property in one VT_ARRAY | VT_VARIANT of id,
// value, id, value ..., so that a job object in another process is read in one call. A value
// the copy leaves out (an object, anything by reference, a text or array over the size limit)
// stands as VT_EMPTY: ask for that one by itself. SetData of it is refused (0xE100FFFC).
inline constexpr DWORD kJobItemCopyProperty = 0xF003FFF1u;
inline constexpr UINT kJobItemCopyValueLimit = 64 * 1024;
// The caller check's properties are QEMJOB_NP_CALLER_CHALLENGE and QEMJOB_NP_CALLER_MODULE.

class IqemJob : public IDispatch {
 public:
  static constexpr const IID& kIid = IID_IqemJob;

  // Opens the job with that id on this object (one job per object); 0xE100FFF1 while one is
  // open, 0xE100FFFC for an id that is no number.
  virtual HRESULT SetJob(VARIANT vJobId, LONG lFlags, LONG* plResult) = 0;
  // Stores one numbered property (a copy of the value); a property set again is replaced.
  virtual HRESULT SetData(VARIANT vDataId, VARIANT vValue, LONG lFlags, LONG* plResult) = 0;
  // Hands the job to the kernel and stores the job's status; 0xE100FFF1 when the caller check
  // fails (the kernel is not reached).
  virtual HRESULT DoJob(VARIANT vParameter, LONG lFlags, LONG* plResult) = 0;
  // Clears *pvValue and copies the property into it (the caller frees it); 0xE100FFFC absent.
  virtual HRESULT GetData(VARIANT vDataId, LONG lFlags, VARIANT* pvValue, LONG* plResult) = 0;
  // Ends the job: every property goes, the object may open a new job.
  virtual HRESULT CloseJob(LONG lReserved, LONG* plResult) = 0;
  // Drops every property except the job id.
  virtual HRESULT ClearData(VARIANT vReserved, LONG lFlags, LONG* plResult) = 0;

 protected:
  ~IqemJob() = default;
};
