#include "sweep/sweep_state.h"

TypedFile AreaFile;
int32_t HeapReserve = 0;
StoreHandle FileList = nullptr;
uint16_t WalkKey = 2;
int32_t CurrentRecNo = 0;
KeyText CurrentKeyText;
FileListRecord ReadBuffer{};
FileListRecord WriteBuffer{};
ShortText<12> PrevName;
uint16_t PrevArea = 1;
bool KeepWalking = true;
bool DryRun = false;

void ResetSweepState() {
  AreaFile = TypedFile{};
  HeapReserve = 0;
  FileList = nullptr;
  WalkKey = 2;
  CurrentRecNo = 0;
  CurrentKeyText = KeyText{};
  ReadBuffer.fill(0);
  WriteBuffer.fill(0);
  PrevName = ShortText<12>{};
  PrevArea = 1;
  KeepWalking = true;
  DryRun = false;
}
