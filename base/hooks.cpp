/*
 * Keeps window-message hooks in a doubly linked list and offers each message to them in order
 * until one returns nonzero. Remove and Clear only mark nodes; PurgeRemoved unlinks and frees them
 * once the dispatch depth is zero. The nodes belong to the list, the hooks do not.
 */
#include "base/hooks.h"

// ---- hook list -------------------------------------------------------------
CWinHookList::CWinHookList() : m_pHead(nullptr), m_pTail(nullptr), m_nDispatchDepth(0) {}

CWinHookList::~CWinHookList() {
  for (Node* n = m_pHead; n;) {
    Node* next = n->next;
    delete n;
    n = next;
  }
}

void CWinHookList::Add(IWinHook* hook) {
  CScopedLock lock(&m_Lock);
  Node* n = new Node{hook, false, m_pTail, nullptr};
  if (m_pTail) m_pTail->next = n;
  else m_pHead = n;
  m_pTail = n;
}

void CWinHookList::Remove(IWinHook* hook) {
  CScopedLock lock(&m_Lock);
  for (Node* n = m_pHead; n; n = n->next)
    if (n->hook == hook) n->removed = true;
  PurgeRemoved();
}

void CWinHookList::Clear() {
  CScopedLock lock(&m_Lock);
  for (Node* n = m_pHead; n; n = n->next) n->removed = true;
  PurgeRemoved();
}

int CWinHookList::Count() {
  CScopedLock lock(&m_Lock);
  int count = 0;
  for (Node* n = m_pHead; n; n = n->next)
    if (!n->removed) count++;
  return count;
}

// Unlinks marked nodes once no dispatch walks the list.
void CWinHookList::PurgeRemoved() {
  // After a nested Dispatch the depth is still 1, so marked nodes stay for the outer loop, which
  // has yet to read its node's next.
  if (m_nDispatchDepth > 0) return;
  for (Node* n = m_pHead; n;) {
    Node* next = n->next;
    if (n->removed) {
      if (n->prev) n->prev->next = n->next;
      else m_pHead = n->next;
      if (n->next) n->next->prev = n->prev;
      else m_pTail = n->prev;
      delete n;
    }
    n = next;
  }
}

LRESULT CWinHookList::Dispatch(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  CScopedLock lock(&m_Lock);
  // Declared after the lock and so destroyed before it: the depth drops and the purge runs with
  // the lock still held, on the early return too.
  struct Depth {
    CWinHookList* list;
    explicit Depth(CWinHookList* l) : list(l) { list->m_nDispatchDepth++; }
    ~Depth() {
      list->m_nDispatchDepth--;
      list->PurgeRemoved();
    }
  } depth(this);
  for (Node* n = m_pHead; n; n = n->next) {
    if (n->removed) continue;
    LRESULT r = n->hook->OnMessage(hWnd, msg, wParam, lParam);
    if (r) return r;
  }
  return 0;
}
