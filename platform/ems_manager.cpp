/*
 * Emulates an expanded-memory manager in host memory, answering interrupt 67h with register values
 * and a status in AH. Installing maps a frame buffer and a device header into real memory and sets
 * the vector; removing undoes this and resets the one State record the functions share. Programs
 * write into the frame with plain memory writes that raise no call, so each window has a snapshot,
 * and a later call compares the two to find what was written. HandleInterrupt67 therefore counts
 * the call, looks for an armed fault and syncs the windows before it dispatches.
 */
#include "platform/ems_manager.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/emulated_dos.h"
#include "platform/interrupt_vectors.h"
#include "platform/real_memory.h"
#include "platform/registers.h"

namespace offsweep {

namespace {

constexpr uint8_t EmsVectorNumber = 0x67;
constexpr char ManagerDeviceName[] = "EMMXXXX0";
constexpr size_t PageBytes = 16384;
constexpr int PhysicalPageCount = 4;
constexpr size_t FrameBytes = PageBytes * PhysicalPageCount;
constexpr size_t DeviceHeaderBytes = 18;
constexpr size_t DeviceNameOffset = 0x0A;
// Sent in BX in place of a page number. MapPage must test it before the range check, which would
// refuse it as too high.
constexpr uint16_t UnmapRequest = 0xFFFF;

// LIM status codes.
constexpr uint8_t StatusOk = 0x00;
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

// Handle and Page carry meaning only while Mapped is true; a default Mapping stands for an empty
// window.
struct Mapping {
  bool Mapped = false;
  uint16_t Handle = 0;
  uint16_t Page = 0;
};

using PhysicalMap = std::array<Mapping, PhysicalPageCount>;

struct HandleRecord {
  bool InUse = false;
  // One host buffer per logical page, allocated when the page is first written.
  std::vector<std::unique_ptr<uint8_t[]>> Pages;
  bool HasSavedMap = false;
  // Holds which pages were shown, not their bytes, and counts only while HasSavedMap is set.
  PhysicalMap SavedMap;
};

struct ArmedFault {
  uint8_t Function = 0;
  // An absolute value of the function's call counter, not a number of calls still to go.
  uint32_t AtCount = 0;
  uint8_t Status = 0;
};

struct Manager {
  bool Installed = false;
  EmsManagerSettings Settings;
  // Falls with each allocation and rises with each release, while Settings.FreePages keeps the
  // starting value.
  uint16_t FreePages = 0;
  std::unique_ptr<uint8_t[]> Frame;     // the 64 KB page frame as real memory shows it
  std::unique_ptr<uint8_t[]> Snapshot;  // each window as it was when last filled
  PhysicalMap Current;
  std::vector<HandleRecord> Handles;    // indexed by handle number; 0 is never handed out
  uint8_t DeviceHeader[DeviceHeaderBytes] = {};
  InterruptVector PreviousVector;
  std::array<uint32_t, 256> CallCounts = {};
  std::vector<ArmedFault> Faults;
};

Manager State;

uint8_t* Window(int physical) { return State.Frame.get() + physical * PageBytes; }
uint8_t* SnapshotOf(int physical) { return State.Snapshot.get() + physical * PageBytes; }

// The pointer leads into State.Handles, so it must not be kept across AllocatePages, whose resize
// can move the records.
HandleRecord* FindHandle(uint16_t handle) {
  if (handle == 0 || handle >= State.Handles.size() || !State.Handles[handle].InUse) return nullptr;
  return &State.Handles[handle];
}

bool PageExists(const Mapping& mapping) {
  const HandleRecord* record = FindHandle(mapping.Handle);
  return record != nullptr && mapping.Page < record->Pages.size();
}

// The mapping must have passed PageExists, as the handle is not checked again here. The buffer is
// created at first use, which may be a map or a read as well as a write.
uint8_t* PageBuffer(const Mapping& mapping) {
  HandleRecord* record = FindHandle(mapping.Handle);
  std::unique_ptr<uint8_t[]>& page = record->Pages[mapping.Page];
  if (!page) page = std::make_unique<uint8_t[]>(PageBytes);  // value-initialised: zeros
  return page.get();
}

// Takes into the page the bytes that were written through window x since it was filled;
// true when the page changed.
bool TakeInWindow(int physical) {
  const Mapping& mapping = State.Current[physical];
  if (!mapping.Mapped || !PageExists(mapping)) return false;
  const uint8_t* window = Window(physical);
  const uint8_t* snapshot = SnapshotOf(physical);
  if (std::memcmp(window, snapshot, PageBytes) == 0) return false;
  uint8_t* page = PageBuffer(mapping);
  // Copies just the bytes that differ from the snapshot, so two windows on one page do not undo
  // each other. If byte 5 was written through window 0 and byte 9 through window 1, both reach the
  // page; a whole copy of window 1 would put the old byte 5 back. Where both wrote the same byte,
  // the higher window wins.
  for (size_t i = 0; i < PageBytes; ++i) {
    if (window[i] != snapshot[i]) page[i] = window[i];
  }
  return true;
}

void FillWindow(int physical) {
  const Mapping& mapping = State.Current[physical];
  if (mapping.Mapped && PageExists(mapping)) {
    std::memcpy(Window(physical), PageBuffer(mapping), PageBytes);
  } else {
    // Clears a mapping whose handle or page is gone, so that EmsMappedPage reports the window as
    // empty too.
    State.Current[physical] = Mapping{};
    std::memset(Window(physical), 0, PageBytes);
  }
  // From here on, a difference between window and snapshot means a write by the program.
  std::memcpy(SnapshotOf(physical), Window(physical), PageBytes);
}

bool SamePage(const Mapping& a, const Mapping& b) {
  return a.Mapped && b.Mapped && a.Handle == b.Handle && a.Page == b.Page;
}

// Brings pages and windows into agreement: what was written through any window reaches its
// page, and every window of a page that changed then shows the page as it is now.
void SyncWindows() {
  bool changed[PhysicalPageCount] = {};
  // Each window is read before the first one is refilled; a refill in this loop could overwrite
  // writes in a later window that had not been taken yet.
  for (int x = 0; x < PhysicalPageCount; ++x) changed[x] = TakeInWindow(x);
  for (int x = 0; x < PhysicalPageCount; ++x) {
    bool refill = false;
    for (int y = 0; y < PhysicalPageCount; ++y) {
      // With y equal to x this also refills the window that was written, which renews its snapshot
      // so the same bytes are not taken again.
      refill = refill || (changed[y] && SamePage(State.Current[x], State.Current[y]));
    }
    if (refill) FillWindow(x);
  }
}

// Overwrites the window without saving it, so SyncWindows must have run first, as
// HandleInterrupt67 sees to.
void ShowMapping(int physical, const Mapping& mapping) {
  State.Current[physical] = mapping;
  FillWindow(physical);
}

// Changes AH alone; AL keeps its value, which the version call relies on.
void Answer(Registers& regs, uint8_t status) { SetHighByte(regs.AX, status); }

void MapPage(Registers& regs) {
  const uint8_t physical = LowByte(regs.AX);
  if (physical >= PhysicalPageCount) return Answer(regs, StatusBadPhysicalPage);
  HandleRecord* record = FindHandle(regs.DX);
  if (record == nullptr) return Answer(regs, StatusBadHandle);
  if (regs.BX == UnmapRequest) {
    ShowMapping(physical, Mapping{});
    return Answer(regs, StatusOk);
  }
  if (regs.BX >= record->Pages.size()) return Answer(regs, StatusPageOutOfRange);
  ShowMapping(physical, Mapping{true, regs.DX, regs.BX});
  Answer(regs, StatusOk);
}

void AllocatePages(Registers& regs) {
  const uint16_t pages = regs.BX;
  if (pages == 0) return Answer(regs, StatusZeroPages);
  uint16_t handle = 0;
  // Picks the lowest free number and grows the table as needed: with 1 and 3 in use the answer is
  // 2. The first growth makes two slots, and slot 0 stays unused.
  for (uint16_t h = 1; h <= State.Settings.HandleLimit; ++h) {
    if (h >= State.Handles.size()) State.Handles.resize(h + 1u);
    if (!State.Handles[h].InUse) {
      handle = h;
      break;
    }
  }
  if (handle == 0) return Answer(regs, StatusNoHandles);
  // The total is tested first so the two refusals stay distinct: with 64 pages in all and 10 free,
  // asking for 65 gives 0x87 and asking for 20 gives 0x88.
  if (pages > State.Settings.TotalPages) return Answer(regs, StatusMoreThanTotal);
  if (pages > State.FreePages) return Answer(regs, StatusMoreThanFree);
  HandleRecord& record = State.Handles[handle];
  record = HandleRecord{};
  record.InUse = true;
  record.Pages.resize(pages);
  State.FreePages = static_cast<uint16_t>(State.FreePages - pages);
  regs.DX = handle;
  Answer(regs, StatusOk);
}

void ReleaseHandle(Registers& regs) {
  HandleRecord* record = FindHandle(regs.DX);
  if (record == nullptr) return Answer(regs, StatusBadHandle);
  // A handle with a saved map cannot be released until RestoreMap has used that map up.
  if (record->HasSavedMap) return Answer(regs, StatusMappingSaved);
  // Windows that show the handle's pages show nothing from now on.
  for (int x = 0; x < PhysicalPageCount; ++x) {
    if (State.Current[x].Mapped && State.Current[x].Handle == regs.DX) ShowMapping(x, Mapping{});
  }
  // Must come before the record is reset, since the page count is read from it.
  State.FreePages = static_cast<uint16_t>(State.FreePages + record->Pages.size());
  *record = HandleRecord{};
  Answer(regs, StatusOk);
}

void SaveMap(Registers& regs) {
  HandleRecord* record = FindHandle(regs.DX);
  if (record == nullptr) return Answer(regs, StatusBadHandle);
  if (record->HasSavedMap) return Answer(regs, StatusAlreadySaved);
  record->SavedMap = State.Current;
  record->HasSavedMap = true;
  Answer(regs, StatusOk);
}

void RestoreMap(Registers& regs) {
  HandleRecord* record = FindHandle(regs.DX);
  if (record == nullptr) return Answer(regs, StatusBadHandle);
  if (!record->HasSavedMap) return Answer(regs, StatusNoneSaved);
  // The save area is emptied by the restore, so a second restore without a new save answers 0x8E.
  const PhysicalMap saved = record->SavedMap;
  record->HasSavedMap = false;
  // A saved page whose handle has gone since shows nothing (FillWindow checks it).
  for (int x = 0; x < PhysicalPageCount; ++x) ShowMapping(x, saved[x]);
  Answer(regs, StatusOk);
}

bool TakeArmedFault(uint8_t function, Registers& regs) {
  // The caller has already raised the counter, so the count includes the present call.
  const uint32_t count = State.CallCounts[function];
  auto fault = std::find_if(State.Faults.begin(), State.Faults.end(), [&](const ArmedFault& f) {
    return f.Function == function && f.AtCount == count;
  });
  if (fault == State.Faults.end()) return false;
  Answer(regs, fault->Status);
  State.Faults.erase(fault);
  return true;
}

void HandleInterrupt67(Registers& regs) {
  if (!State.Installed) return Answer(regs, StatusUnknownFunction);
  const uint8_t function = HighByte(regs.AX);
  ++State.CallCounts[function];
  if (TakeArmedFault(function, regs)) return;
  // Runs after the fault check, so a faulted call moves no bytes; writes waiting in the windows
  // are taken in by a later call.
  SyncWindows();
  switch (function) {
    case 0x40:
      return Answer(regs, StatusOk);
    case 0x41:
      regs.BX = State.Settings.FrameSegment;
      return Answer(regs, StatusOk);
    case 0x42:
      regs.BX = State.FreePages;
      regs.DX = State.Settings.TotalPages;
      return Answer(regs, StatusOk);
    case 0x43:
      return AllocatePages(regs);
    case 0x44:
      return MapPage(regs);
    case 0x45:
      return ReleaseHandle(regs);
    case 0x46:
      SetLowByte(regs.AX, State.Settings.Version);
      return Answer(regs, StatusOk);
    case 0x47:
      return SaveMap(regs);
    case 0x48:
      return RestoreMap(regs);
    default:
      return Answer(regs, StatusUnknownFunction);
  }
}

void BuildDeviceHeader(const EmsManagerSettings& settings) {
  std::memset(State.DeviceHeader, 0, DeviceHeaderBytes);
  // Next-driver link FFFF:FFFF, attribute 0xC000 (character device with IOCTL).
  std::memset(State.DeviceHeader, 0xFF, 4);
  State.DeviceHeader[5] = 0xC0;
  // Copies at most eight characters without a terminator; a shorter name leaves zeros behind it.
  for (size_t i = 0; i < 8 && settings.DeviceName[i] != '\0'; ++i) {
    State.DeviceHeader[DeviceNameOffset + i] = static_cast<uint8_t>(settings.DeviceName[i]);
  }
}

}  // namespace

void InstallEmsManager(const EmsManagerSettings& settings) {
  RemoveEmsManager();
  State.Settings = settings;
  // Keeps the free count within the total: 80 free of 64 becomes 64.
  State.Settings.FreePages = std::min(settings.FreePages, settings.TotalPages);
  State.FreePages = State.Settings.FreePages;
  State.Frame = std::make_unique<uint8_t[]>(FrameBytes);
  State.Snapshot = std::make_unique<uint8_t[]>(FrameBytes);
  BuildDeviceHeader(settings);

  MapRealRegion(LinearAddress(settings.FrameSegment, 0), State.Frame.get(), FrameBytes);
  MapRealRegion(LinearAddress(settings.DriverSegment, 0), State.DeviceHeader, DeviceHeaderBytes);
  // Read before the new vector is set, so that removal can put it back.
  State.PreviousVector = GetInterruptVector(EmsVectorNumber);
  InterruptVector vector;
  // Programs can find the manager by reading the name at offset 0Ah in the vector's segment, so
  // the vector must point to the header's segment.
  if (settings.HookVector) vector.Address = FarPointer{settings.DriverSegment, 0};
  vector.Handler = HandleInterrupt67;
  SetInterruptVector(EmsVectorNumber, vector);
  SetDosDevice(ManagerDeviceName, settings.OpenableByName);
  State.Installed = true;
}

void RemoveEmsManager() {
  if (State.Installed) {
    SetInterruptVector(EmsVectorNumber, State.PreviousVector);
    SetDosDevice(ManagerDeviceName, false);
    // The regions are unmapped while the buffers still exist; resetting State below frees the
    // frame.
    UnmapRealRegion(LinearAddress(State.Settings.FrameSegment, 0));
    UnmapRealRegion(LinearAddress(State.Settings.DriverSegment, 0));
  }
  // Nothing of a manager outlives it: no page, fault or count is left for the next one.
  State = Manager{};
}

bool EmsManagerInstalled() { return State.Installed; }

void ArmEmsFault(uint8_t function, uint32_t atCall, uint8_t status) {
  if (atCall == 0) atCall = 1;
  // After three calls, atCall 1 stores 4, which the next call reaches. Faults have to be armed
  // after the install, because installing resets State.
  State.Faults.push_back(ArmedFault{function, State.CallCounts[function] + atCall, status});
}

void DisarmEmsFaults() { State.Faults.clear(); }

uint32_t EmsFunctionCallCount(uint8_t function) { return State.CallCounts[function]; }

int EmsOpenHandleCount() {
  return static_cast<int>(std::count_if(State.Handles.begin(), State.Handles.end(),
                                        [](const HandleRecord& r) { return r.InUse; }));
}

EmsPhysicalPage EmsMappedPage(int physicalPage) {
  if (!State.Installed || physicalPage < 0 || physicalPage >= PhysicalPageCount) return {};
  const Mapping& mapping = State.Current[physicalPage];
  return EmsPhysicalPage{mapping.Mapped, mapping.Handle, mapping.Page};
}

bool EmsSavedMapPresent(uint16_t handle) {
  const HandleRecord* record = FindHandle(handle);
  return record != nullptr && record->HasSavedMap;
}

// The caller provides room for 16384 bytes at out. A page that was never written reads as zeros.
bool ReadEmsPage(uint16_t handle, uint16_t logicalPage, uint8_t* out) {
  if (!State.Installed) return false;
  const Mapping mapping{true, handle, logicalPage};
  if (!PageExists(mapping)) return false;
  // Takes in writes made since the last interrupt, so the copy is up to date without a call in
  // between.
  SyncWindows();
  std::memcpy(out, PageBuffer(mapping), PageBytes);
  return true;
}

}  // namespace offsweep
