// Input dispatch and hot keys arrive with the input devices: until then held
// keys and buttons reach nothing.
#include "app/kiv_base.h"

void CKivBase::DispatchInput() {}
void CKivBase::DispatchInputWhileSkipping() {}
int CKivBase::WaitKeyRelease(int, int) { return 1; }
void CKivBase::OnCtrl() {}
void CKivBase::OnPageUp() {}
void CKivBase::OnPageDown() {}
void CKivBase::OnHome() {}
void CKivBase::OnEnd() {}
void CKivBase::OnKeyZ() {}
void CKivBase::OnKeyX() {}
void CKivBase::OnKeyC() {}
void CKivBase::OnKeyV() {}
