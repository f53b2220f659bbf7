/*
 * Serves interrupt 67h from one shared record, EmsManager, which holds the settings, the handles
 * with their pages, the current window mappings, call counters and armed faults. A request passes
 * through HandleInterrupt67, which brings pages and windows into agreement and then hands the
 * registers to one function per request; results go back in the same registers. Handlers that
 * change a window rely on that earlier sync, because filling a window discards what is in it. The
 * inspection functions at the end read the same record without raising the call counters.
 */
#include "platform/ems_manager/ems_manager.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/dos/emulated_dos.h"
#include "platform/ems_manager/ems_functions.h"
#include "platform/ems_manager/ems_manager_state.h"
#include "platform/machine/interrupt_vectors.h"
#include "platform/machine/real_memory.h"
#include "platform/machine/registers.h"

namespace offsweep {

// The interrupt handler receives nothing but registers, so its state has to be global. With
// constinit the record must be initialised at compile time, so it is ready before any start-up
// code runs.
constinit EmsManagerState EmsManager;

namespace {

constexpr size_t PageBytes = 16384;
constexpr size_t FrameBytes = PageBytes * EmsManagerPhysicalPages;
// Can never be a valid page number, since a handle holds at most 65535 pages, numbered up to
// 0xFFFE.
constexpr uint16_t UnmapRequest = 0xFFFF;

// LIM status codes.
constexpr uint8_t StatusBadHandle = 0x83;
constexpr uint8_t StatusUnknownFunction = 0x84;
constexpr uint8_t StatusNoHandles = 0x85;
constexpr uint8_t StatusMappingSaved = 0x86;
constexpr uint8_t StatusMoreThanTotal = 0x87;
constexpr uint8_t StatusMoreThanFree = 0x88;
constexpr uint8_t StatusZeroPages = 0x89;
constexpr uint8_t StatusPageOutOfRange = 0x8A;
constexpr uint8_t StatusBadPhysicalPage = 0x8B;
constexpr uint8_t StatusAlreadySaved = 0x8D;
constexpr uint8_t StatusNoneSaved = 0x8E;

// Windows lie end to end in the frame: physical page 2 starts at byte 32768. The snapshot has the
// same layout.
uint8_t* Window(int physical) { return EmsManager.Frame.get() + physical * PageBytes; }
uint8_t* SnapshotOf(int physical) { return EmsManager.Snapshot.get() + physical * PageBytes; }

// Refuses handle 0, numbers beyond the table and released slots, so callers need just a null
// check. A later resize of the table can make the pointer stale.
EmsHandleRecord* FindHandle(uint16_t handle) {
  EmsManagerState& ems = EmsManager;
  if (handle == 0 || handle >= ems.Handles.size() || !ems.Handles[handle].InUse) return nullptr;
  return &ems.Handles[handle];
}

// Mappings can outlive what they name, for instance in a save area, so this is asked before a page
// is touched.
bool PageExists(const EmsMapping& mapping) {
  const EmsHandleRecord* record = FindHandle(mapping.Handle);
  return record != nullptr && mapping.Page < record->Pages.size();
}

uint8_t* PageBuffer(const EmsMapping& mapping) {
  EmsHandleRecord* record = FindHandle(mapping.Handle);
  std::unique_ptr<uint8_t[]>& page = record->Pages[mapping.Page];
  // Pages cost no host memory until they are first mapped or read, however many a handle was
  // given.
  if (!page) page = std::make_unique<uint8_t[]>(PageBytes);  // value-initialised: zeros
  return page.get();
}

// Takes into the page the bytes that were written through window x since it was filled;
// true when the page changed.
bool TakeInWindow(int physical) {
  const EmsMapping& mapping = EmsManager.Current[physical];
  if (!mapping.Mapped || !PageExists(mapping)) return false;
  const uint8_t* window = Window(physical);
  const uint8_t* snapshot = SnapshotOf(physical);
  // An unchanged window ends here, which spares the byte loop and the refill of other windows.
  if (std::memcmp(window, snapshot, PageBytes) == 0) return false;
  uint8_t* page = PageBuffer(mapping);
  for (size_t i = 0; i < PageBytes; ++i) {
    // Compares byte by byte so that stale bytes in this window cannot replace newer ones that
    // another window of the same page has just delivered.
    if (window[i] != snapshot[i]) page[i] = window[i];
  }
  return true;
}

// Makes window and snapshot equal, either with the page's bytes or with zeros, which is the
// starting point TakeInWindow measures from.
void FillWindow(int physical) {
  const EmsMapping& mapping = EmsManager.Current[physical];
  if (mapping.Mapped && PageExists(mapping)) {
    std::memcpy(Window(physical), PageBuffer(mapping), PageBytes);
  } else {
    EmsManager.Current[physical] = EmsMapping{};
    std::memset(Window(physical), 0, PageBytes);
  }
  std::memcpy(SnapshotOf(physical), Window(physical), PageBytes);
}

// Two empty windows do not count as the same page, so they never cause a refill.
bool SamePage(const EmsMapping& a, const EmsMapping& b) {
  return a.Mapped && b.Mapped && a.Handle == b.Handle && a.Page == b.Page;
}

// Brings pages and windows into agreement: what was written through any window reaches its
// page, and every window of a page that changed then shows the page as it is now.
void SyncWindows() {
  const EmsManagerState& ems = EmsManager;
  bool changed[EmsManagerPhysicalPages] = {};
  // Collecting and refilling are separate passes. If windows 0 and 2 show one page and both were
  // written, refilling 2 after reading just 0 would lose the writes in 2.
  for (int x = 0; x < EmsManagerPhysicalPages; ++x) changed[x] = TakeInWindow(x);
  for (int x = 0; x < EmsManagerPhysicalPages; ++x) {
    bool refill = false;
    for (int y = 0; y < EmsManagerPhysicalPages; ++y) {
      refill = refill || (changed[y] && SamePage(ems.Current[x], ems.Current[y]));
    }
    if (refill) FillWindow(x);
  }
}

// The window's old contents are lost here; a new caller must run SyncWindows first if they matter.
void ShowMapping(int physical, const EmsMapping& mapping) {
  EmsManager.Current[physical] = mapping;
  FillWindow(physical);
}

void Answer(Registers& regs, uint8_t status) { SetHighByte(regs.AX, status); }

void MapPage(Registers& regs) {
  const uint8_t physical = LowByte(regs.AX);
  if (physical >= EmsManagerPhysicalPages) return Answer(regs, StatusBadPhysicalPage);
  EmsHandleRecord* record = FindHandle(regs.DX);
  if (record == nullptr) return Answer(regs, StatusBadHandle);
  // Comes after the handle check, so even unmapping needs a valid handle in DX, though the window
  // may show another handle's page.
  if (regs.BX == UnmapRequest) {
    ShowMapping(physical, EmsMapping{});
    return Answer(regs, EmsStatusOk);
  }
  if (regs.BX >= record->Pages.size()) return Answer(regs, StatusPageOutOfRange);
  ShowMapping(physical, EmsMapping{true, regs.DX, regs.BX});
  Answer(regs, EmsStatusOk);
}

void AllocatePages(Registers& regs) {
  const uint16_t pages = regs.BX;
  if (pages == 0) return Answer(regs, StatusZeroPages);
  uint16_t handle = 0;
  // A released number is handed out again before a higher one. The table grows one slot at a time,
  // up to HandleLimit.
  for (uint16_t h = 1; h <= EmsManager.Settings.HandleLimit; ++h) {
    if (h >= EmsManager.Handles.size()) EmsManager.Handles.resize(h + 1u);
    if (!EmsManager.Handles[h].InUse) {
      handle = h;
      break;
    }
  }
  // Tested before the page counts, so a request that is also too large still answers 0x85 when no
  // handle is left.
  if (handle == 0) return Answer(regs, StatusNoHandles);
  if (pages > EmsManager.Settings.TotalPages) return Answer(regs, StatusMoreThanTotal);
  if (pages > EmsManager.FreePages) return Answer(regs, StatusMoreThanFree);
  // Taken after the loop, because growing the table can move the records.
  EmsHandleRecord& record = EmsManager.Handles[handle];
  record = EmsHandleRecord{};
  record.InUse = true;
  record.Pages.resize(pages);
  EmsManager.FreePages = static_cast<uint16_t>(EmsManager.FreePages - pages);
  // DX is written on success alone; the refusals above leave it as the caller set it.
  regs.DX = handle;
  Answer(regs, EmsStatusOk);
}

void ReleaseHandle(Registers& regs) {
  EmsManagerState& ems = EmsManager;
  EmsHandleRecord* record = FindHandle(regs.DX);
  if (record == nullptr) return Answer(regs, StatusBadHandle);
  if (record->HasSavedMap) return Answer(regs, StatusMappingSaved);
  // Windows that show the handle's pages show nothing from now on.
  for (int x = 0; x < EmsManagerPhysicalPages; ++x) {
    // Done while the handle is still valid. Left alone, the window would go on showing the old
    // bytes and could later be tied to a new owner of the same number.
    if (ems.Current[x].Mapped && ems.Current[x].Handle == regs.DX) ShowMapping(x, EmsMapping{});
  }
  // Adds back what AllocatePages took, and needs the page list that the next statement drops.
  ems.FreePages = static_cast<uint16_t>(ems.FreePages + record->Pages.size());
  *record = EmsHandleRecord{};
  Answer(regs, EmsStatusOk);
}

void SaveMap(Registers& regs) {
  EmsHandleRecord* record = FindHandle(regs.DX);
  if (record == nullptr) return Answer(regs, StatusBadHandle);
  if (record->HasSavedMap) return Answer(regs, StatusAlreadySaved);
  // Saves the mappings of the four windows, including those that show other handles' pages. Bytes
  // need no saving, since the sync has already moved them into the pages.
  record->SavedMap = EmsManager.Current;
  record->HasSavedMap = true;
  Answer(regs, EmsStatusOk);
}

void RestoreMap(Registers& regs) {
  EmsHandleRecord* record = FindHandle(regs.DX);
  if (record == nullptr) return Answer(regs, StatusBadHandle);
  if (!record->HasSavedMap) return Answer(regs, StatusNoneSaved);
  // Copied out and marked as used before the windows change, which frees the handle for a new save
  // or a release.
  const EmsPhysicalMap saved = record->SavedMap;
  record->HasSavedMap = false;
  // A saved page whose handle has gone since shows nothing (FillWindow checks it).
  for (int x = 0; x < EmsManagerPhysicalPages; ++x) ShowMapping(x, saved[x]);
  Answer(regs, EmsStatusOk);
}

bool TakeArmedFault(uint8_t function, Registers& regs) {
  EmsManagerState& ems = EmsManager;
  const uint32_t count = ems.CallCounts[function];
  auto fault = std::find_if(ems.Faults.begin(), ems.Faults.end(), [&](const EmsArmedFault& f) {
    // Equality means a fault fires on one exact call. When two are armed for the same call, the
    // one armed first is taken.
    return f.Function == function && f.AtCount == count;
  });
  if (fault == ems.Faults.end()) return false;
  Answer(regs, fault->Status);
  ems.Faults.erase(fault);
  return true;
}

void HandleInterrupt67(Registers& regs) {
  EmsManagerState& ems = EmsManager;
  if (!ems.Installed) return Answer(regs, StatusUnknownFunction);
  const uint8_t function = HighByte(regs.AX);
  // Counted before the fault check, so faulted calls and calls to unknown functions are included.
  ++ems.CallCounts[function];
  if (TakeArmedFault(function, regs)) return;
  SyncWindows();
  switch (function) {
    case EmsFunctionStatus:
      return Answer(regs, EmsStatusOk);
    case EmsFunctionPageFrame:
      regs.BX = ems.Settings.FrameSegment;
      return Answer(regs, EmsStatusOk);
    case EmsFunctionPageCounts:
      regs.BX = ems.FreePages;
      regs.DX = ems.Settings.TotalPages;
      return Answer(regs, EmsStatusOk);
    case EmsFunctionAllocate:
      return AllocatePages(regs);
    case EmsFunctionMapPage:
      return MapPage(regs);
    case EmsFunctionRelease:
      return ReleaseHandle(regs);
    case EmsFunctionVersion:
      SetLowByte(regs.AX, ems.Settings.Version);
      return Answer(regs, EmsStatusOk);
    case EmsFunctionSaveMap:
      return SaveMap(regs);
    case EmsFunctionRestoreMap:
      return RestoreMap(regs);
    default:
      return Answer(regs, StatusUnknownFunction);
  }
}

void BuildDeviceHeader(const EmsManagerSettings& settings) {
  EmsManagerState& ems = EmsManager;
  std::memset(ems.DeviceHeader, 0, EmsManagerHeaderBytes);
  // Next-driver link FFFF:FFFF, attribute 0xC000 (character device with IOCTL).
  std::memset(ems.DeviceHeader, 0xFF, 4);
  // Byte 5 is the high byte of the little-endian attribute word at offset 4, so 0xC0 here gives
  // 0xC000.
  ems.DeviceHeader[5] = 0xC0;
  for (size_t i = 0; i < EmsDeviceNameLength && settings.DeviceName[i] != '\0'; ++i) {
    ems.DeviceHeader[EmsDeviceNameOffset + i] = static_cast<uint8_t>(settings.DeviceName[i]);
  }
}

}  // namespace

void InstallEmsManager(const EmsManagerSettings& settings) {
  EmsManagerState& ems = EmsManager;
  // Puts an earlier manager's vector back first; otherwise PreviousVector below would record that
  // manager's own handler.
  RemoveEmsManager();
  ems.Settings = settings;
  // An allocation could otherwise succeed against more free pages than the total reported by the
  // page-count call.
  ems.Settings.FreePages = std::min(settings.FreePages, settings.TotalPages);
  ems.FreePages = ems.Settings.FreePages;
  ems.Frame = std::make_unique<uint8_t[]>(FrameBytes);
  ems.Snapshot = std::make_unique<uint8_t[]>(FrameBytes);
  BuildDeviceHeader(settings);

  // Real memory is given these buffers themselves, so they must stay in place until
  // RemoveEmsManager unmaps them.
  MapRealRegion(LinearAddress(settings.FrameSegment, 0), ems.Frame.get(), FrameBytes);
  MapRealRegion(LinearAddress(settings.DriverSegment, 0), ems.DeviceHeader, EmsManagerHeaderBytes);
  ems.PreviousVector = GetInterruptVector(EmsInterrupt);
  InterruptVector vector;
  if (settings.HookVector) vector.Address = FarPointer{settings.DriverSegment, 0};
  vector.Handler = HandleInterrupt67;
  SetInterruptVector(EmsInterrupt, vector);
  SetDosDevice(EmsDeviceName, settings.OpenableByName);
  // Set last, once the buffers, regions and vector are in place; RemoveEmsManager undoes them only
  // when it is set.
  ems.Installed = true;
}

void RemoveEmsManager() {
  EmsManagerState& ems = EmsManager;
  // Without an installed manager there is nothing to undo, so a repeated removal just resets the
  // record.
  if (ems.Installed) {
    SetInterruptVector(EmsInterrupt, ems.PreviousVector);
    SetDosDevice(EmsDeviceName, false);
    UnmapRealRegion(LinearAddress(ems.Settings.FrameSegment, 0));
    UnmapRealRegion(LinearAddress(ems.Settings.DriverSegment, 0));
  }
  // Nothing of a manager outlives it: no page, fault or count is left for the next one.
  ems = EmsManagerState{};
}

bool EmsManagerInstalled() { return EmsManager.Installed; }

void ArmEmsFault(uint8_t function, uint32_t atCall, uint8_t status) {
  EmsManagerState& ems = EmsManager;
  // Zero is treated as the next call; unchanged, it would name a count already reached and the
  // fault would not fire on the next call.
  if (atCall == 0) atCall = 1;
  ems.Faults.push_back(EmsArmedFault{function, ems.CallCounts[function] + atCall, status});
}

void DisarmEmsFaults() { EmsManager.Faults.clear(); }

uint32_t EmsFunctionCallCount(uint8_t function) { return EmsManager.CallCounts[function]; }

int EmsOpenHandleCount() {
  const EmsManagerState& ems = EmsManager;
  return static_cast<int>(std::count_if(ems.Handles.begin(), ems.Handles.end(),
                                        [](const EmsHandleRecord& r) { return r.InUse; }));
}

EmsPhysicalPage EmsMappedPage(int physicalPage) {
  const EmsManagerState& ems = EmsManager;
  // A number outside 0 to 3 gives the same answer as an empty window.
  if (!ems.Installed || physicalPage < 0 || physicalPage >= EmsManagerPhysicalPages) return {};
  const EmsMapping& mapping = ems.Current[physicalPage];
  return EmsPhysicalPage{mapping.Mapped, mapping.Handle, mapping.Page};
}

bool EmsSavedMapPresent(uint16_t handle) {
  const EmsHandleRecord* record = FindHandle(handle);
  return record != nullptr && record->HasSavedMap;
}

bool ReadEmsPage(uint16_t handle, uint16_t logicalPage, uint8_t* out) {
  if (!EmsManager.Installed) return false;
  const EmsMapping mapping{true, handle, logicalPage};
  if (!PageExists(mapping)) return false;
  // Must precede the copy, as bytes written through a window since the last sync are not in the
  // page yet.
  SyncWindows();
  std::memcpy(out, PageBuffer(mapping), PageBytes);
  return true;
}

}  // namespace offsweep
