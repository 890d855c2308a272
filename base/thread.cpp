/*
 * Wraps a Win32 critical section with an owner and a count, and runs a worker thread that is told
 * to end through an event. Start creates the event before the thread, so Run can wait on it at
 * once; Stop signals it, waits, then closes both handles.
 */
#include "base/thread.h"

CCriticalSection::CCriticalSection() : m_nOwner(-1), m_nCount(0) { InitializeCriticalSection(&m_cs); }

CCriticalSection::~CCriticalSection() {
  int held = m_nCount;
  for (int i = 0; i < held; i++) Unlock();
  DeleteCriticalSection(&m_cs);
}

DWORD CCriticalSection::Lock() {
  EnterCriticalSection(&m_cs);
  m_nOwner = (int)GetCurrentThreadId();
  m_nCount++;
  return (DWORD)m_nOwner;
}

void CCriticalSection::Unlock() {
  // Only the holder may release; a release by another thread would leave a
  // lock it does not own.
  if (m_nCount == 0 || !IsOwnedByCaller()) return;
  m_nCount--;
  // Cleared before leaving: afterwards another thread may have entered and stored its own id,
  // which this write would wipe out.
  if (m_nCount == 0) m_nOwner = -1;
  LeaveCriticalSection(&m_cs);
}

int CCriticalSection::IsOwnedByCaller() { return (DWORD)m_nOwner == GetCurrentThreadId() ? 1 : 0; }

void CScopedLock::Release() {
  // Counts down to zero, so after an early Release the destructor's call does nothing.
  for (; m_nTaken > 0; m_nTaken--) m_pLock->Unlock();
}

CThread::CThread() : m_hThread(nullptr), m_hStopEvent(nullptr), m_dwThreadId(0) {}

CThread::~CThread() {}

int CThread::Start() {
  m_hStopEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (!m_hStopEvent) return 1;
  ResetEvent(m_hStopEvent);
  unsigned id = 0;
  m_hThread = (HANDLE)_beginthreadex(nullptr, kStackSize, ThreadEntry, this, 0, &id);
  if (!m_hThread) {
    SafeCloseHandle(&m_hStopEvent);
    return 1;
  }
  m_dwThreadId = id;
  return 0;
}

void CThread::Stop() {
  if (m_hStopEvent) {
    SetEvent(m_hStopEvent);
    if (m_hThread) {
      // Waits without limit for Run to return, so the worker must not call Stop on itself.
      WaitForSingleObject(m_hThread, INFINITE);
      SafeCloseHandle(&m_hThread);
    }
  }
  SafeCloseHandle(&m_hStopEvent);
}

unsigned ThreadEntry(void* object) { return (unsigned)static_cast<IThread*>(object)->Run(); }

void SafeCloseHandle(HANDLE* holder) {
  if (*holder) CloseHandle(*holder);
  *holder = nullptr;
}
