// Window-message hooks: the interface of every object that sees the main
// window's messages, and the ordered list the window procedure dispatches to.
#pragma once

#include "base/thread.h"
#include "platform/win.h"

// Every object that sees window messages. A nonzero result ends the dispatch
// and becomes the window procedure's result.
class IWinHook {
 public:
  virtual ~IWinHook() = default;
  virtual LRESULT OnMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) = 0;
};

class IWinHookList {
 public:
  virtual void Add(IWinHook* hook) = 0;
  virtual void Remove(IWinHook* hook) = 0;
  virtual void Clear() = 0;
  virtual LRESULT Dispatch(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) = 0;

 protected:
  ~IWinHookList() = default;
};

// Ordered hook list (insertion order), locked by every operation. Hooks may
// be added and removed while a dispatch runs on the same thread (a screen
// adds itself and runs a nested loop inside a dispatch): removed nodes are
// only marked and are unlinked once no dispatch runs, so a dispatch always
// goes on with the node after the current one.
class CWinHookList : public IWinHookList {
 public:
  CWinHookList();
  ~CWinHookList();
  void Add(IWinHook* hook) override;
  void Remove(IWinHook* hook) override;
  void Clear() override;
  LRESULT Dispatch(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
  // Live hooks in dispatch order (for checks).
  int Count();

 private:
  struct Node {
    IWinHook* hook;
    bool removed;
    Node* prev;
    Node* next;
  };
  void PurgeRemoved();

  Node* m_pHead;
  Node* m_pTail;
  int m_nDispatchDepth;
  CCriticalSection m_Lock;
};
