// Locks and worker threads: the recursive lock, its scoped holder and the
// worker-thread base with its stop event.
#pragma once

#include "platform/win.h"

class ICriticalSection {
 public:
  virtual ~ICriticalSection() = default;
  virtual DWORD Lock() = 0;
  virtual void Unlock() = 0;
  virtual int IsOwnedByCaller() = 0;
};

// Recursive lock; the owner may take it again.
class CCriticalSection : public ICriticalSection {
 public:
  CCriticalSection();
  ~CCriticalSection() override;
  DWORD Lock() override;
  void Unlock() override;
  int IsOwnedByCaller() override;

  CRITICAL_SECTION m_cs;
  int m_nOwner;  // thread id of the holder, -1 when free
  int m_nCount;  // times the owner took it and has not yet released it

  CCriticalSection(const CCriticalSection&) = delete;
  CCriticalSection& operator=(const CCriticalSection&) = delete;
};

// Releases a lock as often as it took it, on every way out of a scope.
class CScopedLock {
 public:
  explicit CScopedLock(ICriticalSection* lock) : m_pLock(lock), m_nTaken(0) {
    m_pLock->Lock();
    m_nTaken = 1;
  }
  ~CScopedLock() { Release(); }
  void Release();

  ICriticalSection* m_pLock;
  int m_nTaken;

  CScopedLock(const CScopedLock&) = delete;
  CScopedLock& operator=(const CScopedLock&) = delete;
};

class IThread {
 public:
  virtual ~IThread() = default;
  virtual int Start() = 0;
  virtual void Stop() = 0;
  virtual int Run() = 0;
};

// Worker thread with a manual-reset stop event and a 2 MB stack. Derived
// classes supply Run: one step of work under m_Lock, then a wait on the stop
// event with a time-out, looping while the wait times out.
class CThread : public IThread {
 public:
  CThread();
  ~CThread() override;
  int Start() override;  // 0 when started, 1 when not
  void Stop() override;

  static constexpr unsigned kStackSize = 2097152;

  HANDLE m_hThread;
  HANDLE m_hStopEvent;  // null while not started
  DWORD m_dwThreadId;
  CCriticalSection m_Lock;
};

unsigned ThreadEntry(void* object);
void SafeCloseHandle(HANDLE* holder);
