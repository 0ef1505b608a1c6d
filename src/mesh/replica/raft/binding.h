// The C types that binding.go and raft_node.cpp share.
#pragma once

#include <stddef.h>
#include <stdint.h>

typedef enum {
  // The in-memory log store.
  RAFT_APPLY_SNAPSHOT,
  RAFT_SET_HARD_STATE,
  RAFT_APPEND,
  RAFT_COMPACT,
  // The node over it.
  RAFT_START,
  RAFT_TICK,
  RAFT_CAMPAIGN,
  RAFT_PROPOSE,
  RAFT_PROPOSE_CONF_CHANGE,
  RAFT_APPLY_CONF_CHANGE,
  RAFT_STEP,
  RAFT_READ_INDEX,
  RAFT_SNAPSHOT_DELIVERED,
  RAFT_SNAPSHOT_LOST,
  RAFT_UNREACHABLE,
  RAFT_STATUS,
  RAFT_MATCHED,
  RAFT_READY,
  RAFT_ADVANCE,
} RaftCall;

typedef enum { RAFT_OK, RAFT_REFUSED, RAFT_PANICKED } RaftOutcome;

// The call's output, or the text of its failure. The caller frees `bytes`.
typedef struct {
  RaftOutcome outcome;
  char* bytes;
  size_t size;
} RaftResult;
