/* Preloaded into Wine's 32-bit loader when it runs under qemu-i386.
 *
 * QEMU's user-mode emulation delivers SIGSEGV with the trap number -1 (or 0)
 * in the signal context, while Wine's i386 fault handler dispatches on that
 * number: every page fault (guard pages, stack growth, write watches, access
 * violations) turned into an illegal-instruction exception. This library
 * wraps the SIGSEGV handler that Wine installs and, before calling it, puts
 * back the trap number a real CPU would report: 14 (page fault) for
 * SEGV_MAPERR and SEGV_ACCERR, 13 (general protection) otherwise.
 *
 * The same file built for x86-64 is empty: the preload path names $LIB, so
 * the 64-bit processes of a run (wine64, wineserver, qemu itself) load that
 * empty build instead of complaining about a library of the wrong class. */

#if defined(__i386__)

#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <stddef.h>
#include <ucontext.h>

enum { TRAP_PAGE_FAULT = 14, TRAP_PROTECTION = 13 };

typedef int (*sigaction_function)(int, const struct sigaction *, struct sigaction *);

static void (*wine_segv_handler)(int, siginfo_t *, void *);

static void trapfix_segv(int signal_number, siginfo_t *info, void *context)
{
  ucontext_t *ucontext = context;
  int page_fault = info->si_code == SEGV_MAPERR || info->si_code == SEGV_ACCERR;
  ucontext->uc_mcontext.gregs[REG_TRAPNO] = page_fault ? TRAP_PAGE_FAULT : TRAP_PROTECTION;
  wine_segv_handler(signal_number, info, context);
}

static sigaction_function next_sigaction(void)
{
  static sigaction_function next;
  if (!next)
    next = (sigaction_function)dlsym(RTLD_NEXT, "sigaction");
  return next;
}

int sigaction(int signal_number, const struct sigaction *action, struct sigaction *old_action)
{
  struct sigaction wrapped;
  void (*previous)(int, siginfo_t *, void *) = wine_segv_handler;
  int result;

  if (signal_number != SIGSEGV || !action || !(action->sa_flags & SA_SIGINFO))
    return next_sigaction()(signal_number, action, old_action);

  wrapped = *action;
  wrapped.sa_sigaction = trapfix_segv;
  wine_segv_handler = action->sa_sigaction;
  result = next_sigaction()(signal_number, &wrapped, old_action);
  if (result != 0)
    wine_segv_handler = previous;
  else if (old_action && old_action->sa_sigaction == trapfix_segv)
    old_action->sa_sigaction = previous;
  return result;
}

#else

/* Nothing to mend in 64-bit processes; ISO C wants one declaration. */
typedef int trapfix_native_build;

#endif
