// Clang's thread-safety attributes under short names: which lock guards a field, which lock a
// function needs held, and what a lock type acquires and releases. Other compilers see nothing.
#pragma once

#if defined(__clang__)
#define NG_THREAD_ATTRIBUTE(x) __attribute__((x))
#else
#define NG_THREAD_ATTRIBUTE(x)
#endif

#define CAPABILITY(x) NG_THREAD_ATTRIBUTE(capability(x))
#define SCOPED_CAPABILITY NG_THREAD_ATTRIBUTE(scoped_lockable)
#define GUARDED_BY(x) NG_THREAD_ATTRIBUTE(guarded_by(x))
#define PT_GUARDED_BY(x) NG_THREAD_ATTRIBUTE(pt_guarded_by(x))
#define REQUIRES(...) NG_THREAD_ATTRIBUTE(requires_capability(__VA_ARGS__))
#define ACQUIRE(...) NG_THREAD_ATTRIBUTE(acquire_capability(__VA_ARGS__))
#define RELEASE(...) NG_THREAD_ATTRIBUTE(release_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) NG_THREAD_ATTRIBUTE(try_acquire_capability(__VA_ARGS__))
#define EXCLUDES(...) NG_THREAD_ATTRIBUTE(locks_excluded(__VA_ARGS__))
#define RETURN_CAPABILITY(x) NG_THREAD_ATTRIBUTE(lock_returned(x))
#define NO_THREAD_SAFETY_ANALYSIS NG_THREAD_ATTRIBUTE(no_thread_safety_analysis)
