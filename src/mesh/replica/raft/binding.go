// Passes calls and protocol-buffer bytes between the counter mesh and etcd's Raft library. It starts no
// goroutine, does no I/O and decides nothing. It must never dereference nil: that is a signal, which the
// web view's signal handlers make fatal.
package main

// #include "binding.h"
import "C"

import (
	"encoding/binary"
	"errors"
	"fmt"
	"io"
	"log"
	"runtime/cgo"
	"unsafe"

	"go.etcd.io/etcd/raft"
	pb "go.etcd.io/etcd/raft/raftpb"
)

type replica struct {
	store *raft.MemoryStorage
	node  *raft.RawNode
	ready raft.Ready
}

var quiet = &raft.DefaultLogger{Logger: log.New(io.Discard, "", 0)}

func main() { /* a C archive needs one, and never runs it */ }

func init() { raft.SetLogger(quiet) }

//export pos_raft_new
func pos_raft_new() C.uintptr_t {
	return C.uintptr_t(cgo.NewHandle(&replica{store: raft.NewMemoryStorage()}))
}

//export pos_raft_free
func pos_raft_free(handle C.uintptr_t) { cgo.Handle(handle).Delete() }

//export pos_raft_call
func pos_raft_call(handle C.uintptr_t, call C.RaftCall, number C.uint64_t, bytes *C.char,
	size C.size_t) (result C.RaftResult) {
	defer func() {
		if cause := recover(); cause != nil {
			result = answer(C.RAFT_PANICKED, []byte(fmt.Sprint(cause)))
		}
	}()
	self := cgo.Handle(handle).Value().(*replica)
	input := C.GoBytes(unsafe.Pointer(bytes), C.int(size))
	output, err := self.callStore(call, uint64(number), input)
	if err != nil {
		return answer(C.RAFT_REFUSED, []byte(err.Error()))
	}
	return answer(C.RAFT_OK, output)
}

func answer(outcome C.RaftOutcome, bytes []byte) C.RaftResult {
	return C.RaftResult{outcome: outcome, bytes: (*C.char)(C.CBytes(bytes)), size: C.size_t(len(bytes))}
}

func (r *replica) callStore(call C.RaftCall, number uint64, input []byte) ([]byte, error) {
	switch call {
	case C.RAFT_APPLY_SNAPSHOT:
		var snapshot pb.Snapshot
		decode(&snapshot, input)
		return nil, r.store.ApplySnapshot(snapshot)
	case C.RAFT_SET_HARD_STATE:
		var state pb.HardState
		decode(&state, input)
		return nil, r.store.SetHardState(state)
	case C.RAFT_APPEND:
		var entry pb.Entry
		decode(&entry, input)
		return nil, r.store.Append([]pb.Entry{entry})
	case C.RAFT_COMPACT:
		var snapshot pb.Snapshot
		decode(&snapshot, input)
		at := snapshot.Metadata
		if _, err := r.store.CreateSnapshot(at.Index, &at.ConfState, snapshot.Data); err != nil {
			return nil, err
		}
		return nil, r.store.Compact(at.Index)
	case C.RAFT_START:
		return nil, r.start(number)
	}
	if r.node == nil {
		return nil, errors.New("the consensus node is not started")
	}
	return r.callNode(call, number, input)
}

func (r *replica) start(id uint64) (err error) {
	r.node, err = raft.NewRawNode(&raft.Config{
		ID:                        id,
		ElectionTick:              15,
		HeartbeatTick:             3,
		Storage:                   r.store,
		MaxSizePerMsg:             1 << 20,
		MaxCommittedSizePerReady:  1<<64 - 1,
		MaxUncommittedEntriesSize: 64 << 20,
		MaxInflightMsgs:           64,
		CheckQuorum:               true,
		PreVote:                   true,
		ReadOnlyOption:            raft.ReadOnlySafe,
		DisableProposalForwarding: true,
		Logger:                    quiet,
	})
	return err
}

func (r *replica) callNode(call C.RaftCall, number uint64, input []byte) ([]byte, error) {
	var change pb.ConfChange
	switch call {
	case C.RAFT_TICK:
		r.node.Tick()
	case C.RAFT_CAMPAIGN:
		return nil, r.node.Campaign()
	case C.RAFT_PROPOSE:
		return nil, r.node.Propose(input)
	case C.RAFT_PROPOSE_CONF_CHANGE:
		decode(&change, input)
		return nil, r.node.ProposeConfChange(change)
	case C.RAFT_APPLY_CONF_CHANGE:
		decode(&change, input)
		if state := r.node.ApplyConfChange(change); state != nil {
			return state.Marshal()
		}
	case C.RAFT_STEP:
		var message pb.Message
		decode(&message, input)
		return nil, r.node.Step(message)
	case C.RAFT_READ_INDEX:
		r.node.ReadIndex(input)
	case C.RAFT_SNAPSHOT_DELIVERED:
		r.node.ReportSnapshot(number, raft.SnapshotFinish)
	case C.RAFT_SNAPSHOT_LOST:
		r.node.ReportSnapshot(number, raft.SnapshotFailure)
	case C.RAFT_UNREACHABLE:
		r.node.ReportUnreachable(number)
	case C.RAFT_STATUS:
		status := r.node.BasicStatus()
		return putNumber(putMessage(nil, 1, &status.HardState), 2, status.Lead), nil
	case C.RAFT_MATCHED:
		return putNumber(nil, 1, r.node.Status().Progress[number].Match), nil
	case C.RAFT_READY:
		if r.node.HasReady() {
			r.ready = r.node.Ready()
			return encodeReady(&r.ready), nil
		}
	case C.RAFT_ADVANCE:
		r.node.Advance(r.ready)
		r.ready = raft.Ready{}
	}
	return nil, nil
}

// The message Ready of binding.proto.
func encodeReady(ready *raft.Ready) []byte {
	out := putMessage(nil, 1, &ready.HardState)
	out = putMessage(out, 2, &ready.Snapshot)
	for i := range ready.Entries {
		out = putMessage(out, 3, &ready.Entries[i])
	}
	for i := range ready.CommittedEntries {
		out = putMessage(out, 4, &ready.CommittedEntries[i])
	}
	for i := range ready.Messages {
		out = putMessage(out, 5, &ready.Messages[i])
	}
	for _, read := range ready.ReadStates {
		out = putMessage(out, 6, &pb.Entry{Index: read.Index, Data: read.RequestCtx})
	}
	return out
}

func decode(message interface{ Unmarshal([]byte) error }, bytes []byte) {
	if err := message.Unmarshal(bytes); err != nil {
		panic(err)
	}
}

func putNumber(out []byte, field byte, number uint64) []byte {
	return binary.AppendUvarint(append(out, field<<3), number)
}

func putMessage(out []byte, field byte, message interface{ Marshal() ([]byte, error) }) []byte {
	bytes, err := message.Marshal()
	if err != nil {
		panic(err)
	}
	return append(binary.AppendUvarint(append(out, field<<3|2), uint64(len(bytes))), bytes...)
}
