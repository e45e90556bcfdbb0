/* The soak of the bridge: many calls from several threads of one caller
 * through a wrapper DLL of the e2etest DLL, a mix of numbers, strings,
 * buffers, opaque handles that are created, used and freed all the time,
 * and callbacks (one that gives the call its result, and a comparator
 * that counts into the thread's own context), while the server is killed
 * every so many calls.
 *
 * usage: soak_client <wrapper dll> <calls> <kill every> <threads>
 *
 * Every call either returns its right result, or fails with the default
 * result and a nonzero GetLastError; a call that does neither is wrong. A
 * failure further than FAILURE_WINDOW_MS from the last kill is unexpected.
 * The caller's working set at the end and every server's just before it is
 * killed must stay within 10 % of their size after the first 10,000 calls
 * (the caller's overall, a server's of its own life). With a 32-bit caller
 * (option X) the handles are the numbers of the server's table; the largest
 * one seen is the table's size, which must stay small while the objects
 * behind it are created and freed all the time.
 *
 * Prints one line per server and a summary; exit status 0 when the soak
 * held. */
#include <windows.h>
#include <psapi.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "e2etest.h"
#include "e2e_formulas.h"

/* The size a working set is measured against: after 10,000 calls, or a
 * quarter of a shorter run or of a server's life in a short trial. */
#define BASELINE_CALLS 10000
#define FAILURE_WINDOW_MS 15000
#define HANDLES_PER_THREAD 4
#define MAX_THREADS 64
#define TABLE_HANDLE_BASE 0x40000000UL

static int (*p_add)(int, int);
static void (*p_divmod)(int, int, int *, int *);
static int (*p_length)(const char *);
static void (*p_upper)(char *);
static char *(*p_dup_text)(const char *);
static void (*p_free_text)(void *);
static unsigned int (*p_fill_bytes)(unsigned char *, unsigned int, int);
static unsigned int (*p_sum_bytes)(const unsigned char *, unsigned int);
static E2E_COUNTER *(*p_counter_create)(int);
static int (*p_counter_next)(E2E_COUNTER *);
static void (*p_counter_destroy)(E2E_COUNTER *);
static unsigned long (*p_process_id)(void);
static int (*p_apply)(E2E_CALLBACK, int);
static int (*p_sort)(int *, E2E_COMPARE, void *);

static volatile LONG calls_made, calls_right, calls_failed, failures_unexpected, calls_wrong;
static volatile LONG stopping;
/* Raised after each kill: objects made before it lived in the killed server
 * and are forgotten, never passed to the next one. */
static volatile LONG server_epoch;
static volatile DWORD last_kill_tick;
static volatile LONG any_kill;
static volatile ULONG_PTR largest_handle;
/* The e2etest DLL keeps its texts in a table without a lock. */
static CRITICAL_SECTION text_lock;

struct handle_slot
{
  E2E_COUNTER *counter;
  LONG epoch;
  int expected; /* the next value e2e_counter_next returns */
};

struct worker
{
  int id;
  unsigned int step;
  struct handle_slot handles[HANDLES_PER_THREAD];
  char text[E2E_BUFFER_SIZE];
  unsigned char bytes[4096];
  int failed_lately;
};

/* Counts one call: right, failed as a failure should (the default result
 * and a last error), or wrong. */
static void account(int right, int defaulted, DWORD error, const char *what, struct worker *w)
{
  InterlockedIncrement(&calls_made);
  if (right)
  {
    InterlockedIncrement(&calls_right);
    return;
  }
  if (defaulted && error != 0)
  {
    InterlockedIncrement(&calls_failed);
    w->failed_lately = 1;
    if (!any_kill || GetTickCount() - last_kill_tick > FAILURE_WINDOW_MS)
    {
      if (InterlockedIncrement(&failures_unexpected) <= 10)
        printf("thread %d: %s failed with error %lu far from a kill\n", w->id, what, error);
    }
    return;
  }
  if (InterlockedIncrement(&calls_wrong) <= 10)
    printf("thread %d: %s: wrong result (last error %lu)\n", w->id, what, error);
}

static void note_handle(E2E_COUNTER *counter)
{
  ULONG_PTR value = (ULONG_PTR)counter, seen;
  while ((seen = largest_handle) < value
         && InterlockedCompareExchangePointer((void *volatile *)&largest_handle, (void *)value, (void *)seen)
                != (void *)seen)
    ;
}

static void call_numbers(struct worker *w)
{
  int a = (int)(w->step % 100000) + 1, b = w->id * 1000 + 7;
  SetLastError(0);
  int sum = p_add(a, b);
  account(sum == a + b, sum == 0, GetLastError(), "e2e_add", w);

  int quotient = -1, remainder = -1;
  SetLastError(0);
  p_divmod(a * 13 + 5, 13, &quotient, &remainder);
  account(quotient == a && remainder == 5, quotient == -1 && remainder == -1, GetLastError(), "e2e_divmod", w);
}

static void call_strings(struct worker *w)
{
  int length = 1 + (int)(w->step % 200), i;
  for (i = 0; i < length; i++)
    w->text[i] = (char)('a' + (i + w->id) % 26);
  w->text[length] = 0;
  SetLastError(0);
  int counted = p_length(w->text);
  account(counted == length, counted == 0, GetLastError(), "e2e_length", w);

  SetLastError(0);
  p_upper(w->text);
  DWORD error = GetLastError();
  int upper = 1;
  for (i = 0; i < length; i++)
    upper &= w->text[i] == (char)('A' + (i + w->id) % 26);
  account(upper, w->text[0] == (char)('a' + w->id % 26), error, "e2e_upper", w);

  /* A text the DLL allocates and the caller gives back. */
  EnterCriticalSection(&text_lock);
  LONG epoch = server_epoch;
  SetLastError(0);
  char *copy = p_dup_text(w->text);
  error = GetLastError();
  account(copy && strcmp(copy, w->text) == 0, copy == NULL, error, "e2e_dup_text", w);
  if (copy && server_epoch == epoch)
  {
    SetLastError(0);
    p_free_text(copy);
    error = GetLastError();
    /* A void function: nothing to check but that it did not fail silently. */
    account(error == 0, 1, error, "e2e_free_text", w);
  }
  LeaveCriticalSection(&text_lock);
}

static void call_buffers(struct worker *w)
{
  unsigned int size = 16 + (w->step * 37 + (unsigned int)w->id) % 4000;
  int seed = (int)(w->step % 1000) + w->id;
  unsigned char expected[4096];
  memset(w->bytes, 0, sizeof w->bytes);
  SetLastError(0);
  unsigned int filled = p_fill_bytes(w->bytes, size, seed);
  DWORD error = GetLastError();
  e2e_pattern(expected, (int)size, seed);
  account(filled == size && memcmp(w->bytes, expected, size) == 0, filled == 0, error, "e2e_fill_bytes", w);

  e2e_pattern(expected, (int)size, seed + 1);
  SetLastError(0);
  unsigned int sum = p_sum_bytes(expected, size);
  account(sum == e2e_checksum_of(expected, (int)size), sum == 0, GetLastError(), "e2e_sum_bytes", w);
}

/* Opaque handles: one counter made each round, every live one used, the
 * oldest freed when the thread holds too many. */
static void call_handles(struct worker *w)
{
  int i, slot = (int)(w->step % HANDLES_PER_THREAD);
  struct handle_slot *h = &w->handles[slot];
  if (h->counter && h->epoch == server_epoch)
  {
    SetLastError(0);
    p_counter_destroy(h->counter);
    DWORD error = GetLastError();
    account(error == 0, 1, error, "e2e_counter_destroy", w);
  }
  h->counter = NULL;

  int start = w->id * 100000 + (int)(w->step % 50000) + 1;
  LONG epoch = server_epoch;
  SetLastError(0);
  E2E_COUNTER *counter = p_counter_create(start);
  DWORD error = GetLastError();
  account(counter != NULL, counter == NULL, error, "e2e_counter_create", w);
  if (counter && server_epoch == epoch)
  {
    note_handle(counter);
    h->counter = counter;
    h->epoch = epoch;
    h->expected = start + 1;
  }

  for (i = 0; i < HANDLES_PER_THREAD; i++)
  {
    h = &w->handles[i];
    if (!h->counter)
      continue;
    if (h->epoch != server_epoch)
    {
      h->counter = NULL;
      continue;
    }
    SetLastError(0);
    int value = p_counter_next(h->counter);
    error = GetLastError();
    account(value == h->expected, value == 0, error, "e2e_counter_next", w);
    if (value == h->expected)
      h->expected++;
    else
      h->counter = NULL;
  }
}

static int soak_triple(int value)
{
  return value * 3 + 1;
}

static int soak_compare(int a, int b, void *context)
{
  ++*(int *)context;
  return a - b;
}

/* Callbacks: the DLL's result is the one the caller's function gave, and
 * an insertion sort of eight reversed items compares 28 times, each time
 * counted into the context of the thread that passed it. */
static void call_callbacks(struct worker *w)
{
  int value = (int)(w->step % 100000) + w->id, items[8], compared = 0, i, ordered = 1;
  SetLastError(0);
  int applied = p_apply(soak_triple, value);
  account(applied == value * 3 + 1, applied == 0, GetLastError(), "e2e_apply", w);

  for (i = 0; i < 8; i++)
    items[i] = w->id * 100 + 7 - i;
  SetLastError(0);
  int comparisons = p_sort(items, soak_compare, &compared);
  DWORD error = GetLastError();
  for (i = 0; i < 8; i++)
    ordered &= items[i] == w->id * 100 + i;
  account(comparisons == 28 && compared == 28 && ordered, comparisons == 0, error, "e2e_sort", w);
}

/* The kinds of calls a round mixes. */
static void (*const call_kinds[])(struct worker *) = {call_numbers, call_strings, call_buffers, call_handles,
                                                      call_callbacks};

static LONG total_calls;

static DWORD WINAPI worker_main(void *argument)
{
  struct worker *w = argument;
  size_t kind;
  while (!stopping && calls_made < total_calls)
  {
    for (kind = 0; kind < sizeof call_kinds / sizeof call_kinds[0] && !w->failed_lately; kind++)
      call_kinds[kind](w);
    w->step++;
    /* While the server is replaced every call fails at once; a thread that
     * saw a failure waits a little instead of counting thousands of them. */
    if (w->failed_lately)
      Sleep(250);
    w->failed_lately = 0;
  }
  return 0;
}

static SIZE_T working_set_of(HANDLE process)
{
  PROCESS_MEMORY_COUNTERS counters;
  memset(&counters, 0, sizeof counters);
  counters.cb = sizeof counters;
  return process && GetProcessMemoryInfo(process, &counters, sizeof counters) ? counters.WorkingSetSize : 0;
}

static int within_tenth(SIZE_T base, SIZE_T now)
{
  return base > 0 && now <= base + base / 10;
}

static double growth(SIZE_T base, SIZE_T now)
{
  return base ? 100.0 * ((double)now - (double)base) / (double)base : 0.0;
}

/* The server's process id; while the server is being replaced the call
 * fails, so ask again until a server answers. */
static unsigned long current_server(unsigned long not_this)
{
  for (;;)
  {
    unsigned long pid = p_process_id();
    if (pid != 0 && pid != not_this)
      return pid;
    Sleep(100);
  }
}

static void *symbol(HMODULE module, const char *name)
{
  void *address = (void *)GetProcAddress(module, name);
  if (!address)
  {
    printf("the wrapper does not export %s\n", name);
    exit(2);
  }
  return address;
}

int main(int argc, char **argv)
{
  setvbuf(stdout, NULL, _IONBF, 0);
  if (argc != 5)
  {
    printf("usage: soak_client <wrapper dll> <calls> <kill every> <threads>\n");
    return 2;
  }
  HMODULE module = LoadLibraryA(argv[1]);
  if (!module)
  {
    printf("cannot load %s (error %lu)\n", argv[1], GetLastError());
    return 2;
  }
  total_calls = atol(argv[2]);
  LONG kill_every = atol(argv[3]);
  int thread_count = atoi(argv[4]), i;
  if (total_calls <= 0 || kill_every <= 0 || thread_count <= 0 || thread_count > MAX_THREADS)
  {
    printf("calls, kill interval and threads (1 to %d) must be positive\n", MAX_THREADS);
    return 2;
  }
#define RESOLVE(name) p_##name = (__typeof__(p_##name))symbol(module, "e2e_" #name)
  RESOLVE(add);
  RESOLVE(divmod);
  RESOLVE(length);
  RESOLVE(upper);
  RESOLVE(dup_text);
  RESOLVE(free_text);
  RESOLVE(fill_bytes);
  RESOLVE(sum_bytes);
  RESOLVE(apply);
  RESOLVE(sort);
  RESOLVE(counter_create);
  RESOLVE(counter_next);
  RESOLVE(counter_destroy);
  RESOLVE(process_id);
  InitializeCriticalSection(&text_lock);

  printf("soak: %ld calls from %d threads, the server killed every %ld calls\n", total_calls, thread_count,
         kill_every);
  unsigned long server = current_server(0);
  HANDLE server_process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ | PROCESS_TERMINATE | SYNCHRONIZE,
                                      FALSE, server);
  LONG baseline = BASELINE_CALLS;
  if (baseline > total_calls / 4)
    baseline = total_calls / 4;
  if (baseline > kill_every / 4)
    baseline = kill_every / 4;
  LONG server_first_call = 0, next_kill = kill_every;
  SIZE_T server_base = 0, caller_base = 0;
  int servers_over = 0, servers_measured = 0, kills = 0;
  DWORD start = GetTickCount();

  static struct worker workers[MAX_THREADS];
  HANDLE threads[MAX_THREADS];
  for (i = 0; i < thread_count; i++)
  {
    workers[i].id = i + 1;
    threads[i] = CreateThread(NULL, 0, worker_main, &workers[i], 0, NULL);
  }

  while (calls_made < total_calls)
  {
    Sleep(5);
    LONG made = calls_made;
    if (!caller_base && made >= baseline)
      caller_base = working_set_of(GetCurrentProcess());
    if (!server_base && made >= server_first_call + baseline)
      server_base = working_set_of(server_process);
    if (made < next_kill || next_kill >= total_calls)
      continue;
    SIZE_T before_kill = working_set_of(server_process);
    if (server_base && made - server_first_call >= 2 * baseline)
    {
      servers_measured++;
      servers_over += !within_tenth(server_base, before_kill);
    }
    last_kill_tick = GetTickCount();
    InterlockedExchange(&any_kill, 1);
    TerminateProcess(server_process, 9);
    WaitForSingleObject(server_process, 30000);
    CloseHandle(server_process);
    InterlockedIncrement(&server_epoch);
    kills++;
    printf("server %lu: %lu KB after its first %ld calls, %lu KB when killed after %ld calls (%+.1f %%)\n", server,
           (unsigned long)(server_base / 1024), baseline, (unsigned long)(before_kill / 1024),
           made - server_first_call, growth(server_base, before_kill));
    server = current_server(server);
    server_process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ | PROCESS_TERMINATE | SYNCHRONIZE,
                                 FALSE, server);
    server_first_call = calls_made;
    server_base = 0;
    next_kill += kill_every;
  }
  InterlockedExchange(&stopping, 1);
  WaitForMultipleObjects((DWORD)thread_count, threads, TRUE, INFINITE);
  double seconds = (GetTickCount() - start) / 1000.0;
  SIZE_T server_end = working_set_of(server_process);
  SIZE_T caller_end = working_set_of(GetCurrentProcess());
  printf("server %lu: %lu KB after its first %ld calls, %lu KB at the end after %ld calls (%+.1f %%)\n", server,
         (unsigned long)(server_base / 1024), baseline, (unsigned long)(server_end / 1024),
         calls_made - server_first_call, growth(server_base, server_end));
  if (server_base && calls_made - server_first_call >= 2 * baseline)
  {
    servers_measured++;
    servers_over += !within_tenth(server_base, server_end);
  }
  printf("caller: %lu KB after the first %ld calls, %lu KB at the end (%+.1f %%)\n",
         (unsigned long)(caller_base / 1024), baseline, (unsigned long)(caller_end / 1024),
         growth(caller_base, caller_end));
  printf("calls %ld in %.0f s (%.0f calls/s), %d kills: right %ld, failed with a last error %ld"
         " (%ld far from a kill), wrong %ld\n",
         calls_made, seconds, calls_made / seconds, kills, calls_right, calls_failed, failures_unexpected, calls_wrong);
  if (sizeof(void *) == 4 && largest_handle > TABLE_HANDLE_BASE)
    printf("handle table of the server: largest number handed out %lu\n",
           (unsigned long)((largest_handle - TABLE_HANDLE_BASE) / 4));

  int held = calls_wrong == 0 && failures_unexpected == 0 && within_tenth(caller_base, caller_end)
             && servers_over == 0 && servers_measured > 0;
  printf("soak %s\n", held ? "held" : "FAILED");
  return held ? 0 : 1;
}
