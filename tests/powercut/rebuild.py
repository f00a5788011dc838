#!/usr/bin/env python3
"""Rebuilds the folders a power cut could leave during a recorded run and has
the driver check each of them.

    rebuild.py --scenario NAME --snapshot DIR --log FILE --work DIR
               --driver PROGRAM --expect DIR --at RUNDIR [--label NAME] [--marks N]
               [--batch N] [--show N] [--control] [--ignore-folder-syncs]

--at: the folder the run was recorded in (the program finds its files by
their paths): it is moved to RUNDIR.after, and each state is checked there;
--marks: how many marks the run printed (the log must hold them all);
--control: failures are expected, their folders are not pointed to;
--ignore-folder-syncs: rebuild as if no folder had been synced (a control).
Failing states stay in WORK/states with a .txt beside each that tells the
crash point, the state's choice and the pending operations.

The snapshot is the run folder before the run (taken as durable); the log is
what recorder.c wrote during it. The model of a power cut:

  * Data written to a file (write, pwrite, ftruncate, a truncating open) and
    not followed by an fsync or fdatasync of that file, or a syncfs of its
    file system, may be lost or cut, each write on its own.
  * A change of names (a file created, renamed, linked, unlinked, a folder
    made) not followed by an fsync of its folder (both folders for a rename)
    or a syncfs may be undone, each change on its own.
  * Everything synced stays.

A crash point follows each recorded call that changes the disk and each
marker of the program. At a crash point the unsynced ("pending") operations
are P, in the order they were made. All subsets of P would be too many, so a
bounded set of states is tried, each deduplicated by its content and the
markers before it:

  1. all of P kept (what a killed process leaves);
  2. all of P lost;
  3. each operation of P lost alone, the rest kept;
  4. each operation of P kept alone, the rest lost;
  5. each prefix of P kept, the rest lost (a file system that keeps order);
  6. per file with pending data: its pending writes lost, the rest kept;
     its pending writes cut at their first 4096-byte page boundary; its
     pending writes as zeros of the same length (the size grew, the data did
     not come);
  7. per folder with pending name changes: those undone, the rest kept;
     all name changes kept and all data lost; all data kept and all name
     changes undone.

Kept operations are replayed in their order. A rename whose creation was
undone still gives the new name the file (it existed, with what data was
synced). Prints a summary line and the failures; exits 1 when any state
failed, 2 when the log cannot be modelled.
"""

import argparse
import hashlib
import os
import shutil
import subprocess
import sys

PAGE = 4096


class Unmodelled(Exception):
    pass


def unhex(text):
    return bytes.fromhex(text).decode("utf-8", "surrogateescape")


def parent(path):
    return os.path.dirname(path) or "."


class Op:
    """One change of the disk: `data` (of object `obj`) or `name` (of folders
    `dirs`)."""

    def __init__(self, index, record, kind, action, **args):
        self.index = index  # position among the ops
        self.record = record  # the log record's number
        self.kind = kind
        self.action = action
        self.args = args
        self.obj = args.get("obj")
        self.dirs = set(args.get("dirs", ()))
        self.durable_at = None  # the crash point from which on it is synced

    def describe(self, names):
        a = self.args
        if self.action == "write":
            return "write %s @%d +%d" % (names.get(self.obj, "?"), a["offset"], len(a["data"]))
        if self.action == "truncate":
            return "truncate %s to %d" % (names.get(self.obj, "?"), a["length"])
        if self.action == "rename":
            return "rename %s -> %s" % (a["old"], a["new"])
        return "%s %s" % (self.action, a.get("path", ""))


class Recording:
    """The log replayed as the running process saw it."""

    def __init__(self, snapshot, log, ignore_folder_syncs=False):
        self.snapshot = snapshot
        self.ignore_folder_syncs = ignore_folder_syncs
        self.objects = {}  # id -> {"type": "f"|"d", "path": snapshot file or None}
        self.initial = {}  # path -> object id
        self.ops = []
        self.points = []  # crash points: (ops made so far, marks so far, label)
        self.marks = []
        self.root_dev = None
        self.names = {}  # object id -> a name it had, for descriptions
        self._scan_snapshot()
        self._replay(log)

    def _new_object(self, kind, source=None):
        oid = len(self.objects)
        self.objects[oid] = {"type": kind, "path": source}
        return oid

    def _scan_snapshot(self):
        self.initial["."] = self._new_object("d")
        for top, dirs, files in os.walk(self.snapshot):
            rel = os.path.relpath(top, self.snapshot)
            for d in sorted(dirs):
                p = os.path.normpath(os.path.join(rel, d))
                self.initial[p] = self._new_object("d")
            for f in sorted(files):
                p = os.path.normpath(os.path.join(rel, f))
                self.initial[p] = self._new_object("f", os.path.join(top, f))
        for p, oid in self.initial.items():
            self.names[oid] = p

    def _records(self, log):
        with open(log, "rb") as f:
            raw = f.read()
        at = 0
        number = 0
        while at < len(raw):
            end = raw.index(b"\n", at)
            fields = raw[at:end].decode("ascii").split(" ")
            at = end + 1
            data = None
            if fields[0] == "W":
                n = int(fields[3])
                data = raw[at:at + n]
                at += n + 1
            number += 1
            yield number, fields, data

    def _add(self, record, kind, action, **args):
        op = Op(len(self.ops), record, kind, action, **args)
        self.ops.append(op)
        return op

    def _point(self, label):
        self.points.append((len(self.ops), tuple(self.marks), label))

    def _replay(self, log):
        live = dict(self.initial)
        fds = {}  # fd -> ("f", object) or ("d", path)
        self._point("before the run")
        for number, f, data in self._records(log):
            kind = f[0]
            label = None
            if kind == "H":
                self.root_dev = f[1]
            elif kind == "O":
                fd, typ, created, truncated, path = int(f[1]), f[2], f[3] == "1", f[4] == "1", unhex(f[5])
                path = os.path.normpath(path)
                if typ == "d":
                    fds[fd] = ("d", path)
                    continue
                if created or path not in live:
                    oid = self._new_object("f")
                    self.names[oid] = path
                    live[path] = oid
                    self._add(number, "name", "create", path=path, obj=oid, dirs=[parent(path)])
                    label = "create " + path
                else:
                    oid = live[path]
                    if truncated:
                        self._add(number, "data", "truncate", obj=oid, length=0)
                        label = "truncate " + path
                fds[fd] = ("f", oid)
            elif kind == "C":
                fds.pop(int(f[1]), None)
            elif kind == "P":
                if int(f[1]) in fds:
                    fds[int(f[2])] = fds[int(f[1])]
            elif kind == "W":
                typ, oid = fds[int(f[1])]
                self._add(number, "data", "write", obj=oid, offset=int(f[2]), data=data)
                label = "write %s @%s +%s" % (self.names.get(oid), f[2], f[3])
            elif kind == "T":
                typ, oid = fds[int(f[1])]
                self._add(number, "data", "truncate", obj=oid, length=int(f[2]))
                label = "ftruncate %s %s" % (self.names.get(oid), f[2])
            elif kind == "S":
                typ, what = fds[int(f[1])]
                point = len(self.points)
                if typ == "f":
                    for op in self.ops:
                        if op.durable_at is None and op.kind == "data" and op.obj == what:
                            op.durable_at = point
                    label = "fsync " + self.names.get(what, "?")
                elif self.ignore_folder_syncs:
                    continue
                else:
                    for op in self.ops:
                        if op.durable_at is None and op.kind == "name" and what in op.dirs:
                            op.dirs.discard(what)
                            if not op.dirs:
                                op.durable_at = point
                    label = "fsync folder " + what
            elif kind == "F":
                if f[1] != "*" and f[1] != self.root_dev:
                    continue
                point = len(self.points)
                for op in self.ops:
                    if op.durable_at is None:
                        op.durable_at = point
                label = "syncfs"
            elif kind == "Y":
                continue
            elif kind == "R":
                old, new = os.path.normpath(unhex(f[2])), os.path.normpath(unhex(f[3]))
                oid = live.pop(old)
                if self.objects[oid]["type"] == "d":
                    raise Unmodelled("record %d: a folder renamed" % number)
                live[new] = oid
                self._add(number, "name", "rename", old=old, new=new, obj=oid,
                          dirs=[parent(old), parent(new)])
                label = "rename %s -> %s" % (old, new)
            elif kind == "L":
                old, new = os.path.normpath(unhex(f[1])), os.path.normpath(unhex(f[2]))
                oid = live[old]
                live[new] = oid
                self._add(number, "name", "link", path=new, obj=oid, dirs=[parent(new)])
                label = "link %s -> %s" % (old, new)
            elif kind == "U":
                path = os.path.normpath(unhex(f[1]))
                oid = live.pop(path)
                self._add(number, "name", "unlink", path=path, obj=oid, dirs=[parent(path)])
                label = "unlink " + path
            elif kind == "D":
                path = os.path.normpath(unhex(f[1]))
                oid = self._new_object("d")
                self.names[oid] = path
                live[path] = oid
                self._add(number, "name", "mkdir", path=path, obj=oid, dirs=[parent(path)])
                label = "mkdir " + path
            elif kind == "M":
                self.marks.append(unhex(f[1]))
                label = "mark " + self.marks[-1]
            elif kind == "X":
                raise Unmodelled("record %d: %s" % (number, " ".join(f[1:])))
            else:
                raise Unmodelled("record %d: unknown kind %s" % (number, kind))
            if label is not None:
                self._point(label)
        self.live = live


class Builder:
    def __init__(self, rec):
        self.rec = rec
        self._base = {}

    def base(self, oid):
        if oid not in self._base:
            src = self.rec.objects[oid]["path"]
            if src is None:
                self._base[oid] = b""
            else:
                with open(src, "rb") as f:
                    self._base[oid] = f.read()
        return self._base[oid]

    def build(self, point, choice):
        """The tree at crash point `point` with pending ops treated by
        `choice(op)`: "keep", "drop", ("cut", n) or "zero"."""
        count = self.rec.points[point][0]
        names = dict(self.rec.initial)
        data = {}
        for op in self.rec.ops[:count]:
            how = "keep" if op.durable_at is not None and op.durable_at <= point else choice(op)
            if how == "drop":
                continue
            a = op.args
            if op.kind == "data":
                buf = data.get(op.obj)
                if buf is None:
                    buf = data[op.obj] = bytearray(self.base(op.obj))
                if op.action == "truncate":
                    if a["length"] < len(buf):
                        del buf[a["length"]:]
                    else:
                        buf.extend(b"\0" * (a["length"] - len(buf)))
                    continue
                bytes_ = a["data"]
                if how == "zero":
                    bytes_ = b"\0" * len(bytes_)
                elif isinstance(how, tuple):
                    bytes_ = bytes_[:how[1]]
                off = a["offset"]
                if off > len(buf):
                    buf.extend(b"\0" * (off - len(buf)))
                buf[off:off + len(bytes_)] = bytes_
            elif op.action in ("create", "mkdir", "link"):
                names[a["path"]] = op.obj
            elif op.action == "rename":
                if names.get(a["old"]) == op.obj:
                    del names[a["old"]]
                names[a["new"]] = op.obj
            elif op.action == "unlink":
                if names.get(a["path"]) == op.obj:
                    del names[a["path"]]
        # Names whose folder is not there (its making undone) are gone too.
        tree = {}
        for path in sorted(names, key=lambda p: p.count("/")):
            if path != "." and tree.get(parent(path), (None,))[0] != "d":
                continue
            oid = names[path]
            if self.rec.objects[oid]["type"] == "d":
                tree[path] = ("d", oid, None)
            else:
                content = bytes(data[oid]) if oid in data else self.base(oid)
                tree[path] = ("f", oid, content)
        return tree

    @staticmethod
    def digest(tree):
        h = hashlib.sha1()
        for path in sorted(tree):
            kind, oid, content = tree[path]
            h.update(path.encode("utf-8", "surrogateescape") + b"\0" + kind.encode())
            if kind == "f":
                h.update(b"%d\0" % oid)  # names of one file stay links of it
                h.update(hashlib.sha1(content).digest())
        return h.hexdigest()

    @staticmethod
    def materialize(tree, folder):
        os.makedirs(folder)
        first = {}
        for path in sorted(tree, key=lambda p: (p.count("/"), p)):
            if path == ".":
                continue
            kind, oid, content = tree[path]
            target = os.path.join(folder, path)
            if kind == "d":
                os.mkdir(target)
            elif oid in first:
                os.link(first[oid], target)
            else:
                with open(target, "wb") as f:
                    f.write(content)
                first[oid] = target


def variants(rec, point):
    """The choices tried at a crash point, each with its description."""
    count = rec.points[point][0]
    pending = [op for op in rec.ops[:count] if op.durable_at is None or op.durable_at > point]
    if not pending:
        yield "nothing pending", lambda op: "keep"
        return
    yield "all kept", lambda op: "keep"
    yield "all lost", lambda op: "drop"
    for p in pending:
        d = p.describe(rec.names)
        yield "lost: " + d, (lambda p: lambda op: "drop" if op.index == p.index else "keep")(p)
        yield "only kept: " + d, (lambda p: lambda op: "keep" if op.index == p.index else "drop")(p)
    for j in range(1, len(pending)):
        last = pending[j - 1].index
        yield "kept up to: " + pending[j - 1].describe(rec.names), \
            (lambda last: lambda op: "keep" if op.index <= last else "drop")(last)
    objects = sorted({op.obj for op in pending if op.kind == "data"})
    for oid in objects:
        name = rec.names.get(oid, "?")
        yield "lost: all pending data of " + name, \
            (lambda oid: lambda op: "drop" if op.kind == "data" and op.obj == oid else "keep")(oid)
        yield "pending data of %s as zeros" % name, \
            (lambda oid: lambda op: "zero" if op.kind == "data" and op.obj == oid
             and op.action == "write" else "keep")(oid)

        def cut(op, oid=oid):
            if op.kind != "data" or op.obj != oid or op.action != "write":
                return "keep"
            start = op.args["offset"]
            boundary = (start // PAGE + 1) * PAGE
            n = boundary - start
            return ("cut", n) if n < len(op.args["data"]) else "keep"
        yield "pending writes of %s cut at a page boundary" % name, cut
    folders = sorted({d for op in pending if op.kind == "name" for d in op.args.get("dirs", ())})
    for d in folders:
        yield "undone: pending name changes in " + d, \
            (lambda d: lambda op: "drop" if op.kind == "name" and d in op.args["dirs"] else "keep")(d)
    if any(op.kind == "name" for op in pending) and any(op.kind == "data" for op in pending):
        yield "names kept, data lost", lambda op: "drop" if op.kind == "data" else "keep"
        yield "data kept, names undone", lambda op: "drop" if op.kind == "name" else "keep"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--scenario", required=True)
    ap.add_argument("--snapshot", required=True)
    ap.add_argument("--log", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--driver", required=True)
    ap.add_argument("--expect", required=True)
    ap.add_argument("--at", required=True,
                    help="the run folder the log was recorded in; moved aside to .after")
    ap.add_argument("--label", help="the scenario's name in the report")
    ap.add_argument("--marks", type=int, help="the marks the run printed")
    ap.add_argument("--ignore-folder-syncs", action="store_true",
                    help="take no fsync of a folder as made (the check's own control)")
    ap.add_argument("--batch", type=int, default=150)
    ap.add_argument("--show", type=int, default=8, help="failures printed")
    ap.add_argument("--control", action="store_true",
                    help="failures are expected: print no folders to look at")
    args = ap.parse_args()
    label = args.label or args.scenario

    try:
        if not os.path.isdir(args.snapshot):
            raise OSError("no snapshot " + args.snapshot)
        rec = Recording(args.snapshot, args.log, args.ignore_folder_syncs)
    except (Unmodelled, KeyError, OSError) as e:
        print("%s: the log cannot be modelled: %s" % (label, e))
        return 2
    # Without its marks every state would pass: the recorder must have seen
    # each one the program set.
    if args.marks is not None and (args.marks == 0 or len(rec.marks) != args.marks):
        print("%s: the run set %d marks, the log holds %d: the recorder was not in the run" % (
            label, args.marks, len(rec.marks)))
        return 2
    builder = Builder(rec)
    # Each state is checked where the run was: what the run left goes aside.
    if os.path.exists(args.at):
        os.rename(args.at, args.at.rstrip("/") + ".after")
    states_dir = os.path.join(args.work, "states")
    os.makedirs(states_dir, exist_ok=True)
    seen = set()
    batch = []
    failures = []
    tried = 0

    def check(entries):
        """The driver's verdict on each state: None when it passed, else why."""
        listing = os.path.join(args.work, "states.list")
        with open(listing, "w", encoding="utf-8", errors="surrogateescape") as f:
            for folder, marks, _ in entries:
                f.write("%s\t%s\n" % (folder, "|".join(marks)))
        out = subprocess.run([args.driver, "verify", args.scenario, args.expect, listing, args.at],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        results = {}
        for line in out.stdout.decode("utf-8", "replace").splitlines():
            if line.startswith("OK "):
                results[line[3:]] = None
            elif line.startswith("FAIL "):
                folder, _, why = line[5:].partition("\t")
                results[folder] = why
        missing = [e for e in entries if e[0] not in results]
        if missing and os.path.exists(args.at):
            # The driver stopped inside the first state it gave no verdict on.
            os.rename(args.at, missing[0][0])
        if missing and len(entries) > 1:
            # The driver stopped at one of them: each of the rest on its own.
            for entry in missing:
                results.update(check([entry]))
        elif missing:
            results[missing[0][0]] = "the check did not finish (exit %d): %s" % (
                out.returncode, out.stderr.decode("utf-8", "replace").strip()[-300:])
        return results

    def run_batch():
        nonlocal tried
        if not batch:
            return
        results = check(batch)
        for folder, marks, about in batch:
            tried += 1
            why = results[folder]
            if why is None:
                shutil.rmtree(folder)
                continue
            failures.append((folder, why, about))
            with open(folder + ".txt", "w", encoding="utf-8") as f:
                f.write(about + "\nfailed: " + why + "\n")
        batch.clear()

    for point in range(len(rec.points)):
        count, marks, after = rec.points[point]
        for description, choice in variants(rec, point):
            tree = builder.build(point, choice)
            key = (builder.digest(tree), marks)
            if key in seen:
                continue
            seen.add(key)
            folder = os.path.join(states_dir, "s%05d" % len(seen))
            builder.materialize(tree, folder)
            pending = [op for op in rec.ops[:count]
                       if op.durable_at is None or op.durable_at > point]
            about = "crash point %d of %d, after: %s\nmarks: %s\nstate: %s\npending:\n%s" % (
                point, len(rec.points) - 1, after, ", ".join(marks) or "none", description,
                "\n".join("  #%d %s -> %s" % (op.record, op.describe(rec.names), choice(op))
                          for op in pending) or "  none")
            batch.append((folder, marks, about))
            if len(batch) >= args.batch:
                run_batch()
    run_batch()

    print("%s: %d crash points, %d states tried, %d failed" % (
        label, len(rec.points), tried, len(failures)))
    for folder, why, about in failures[:args.show]:
        first = about.splitlines()
        print("  FAIL %s\n       %s; %s" % (why, first[0], first[2]))
        if not args.control:
            print("       " + folder)
    if failures and not args.control:
        if len(failures) > args.show:
            print("  ... %d more in %s" % (len(failures) - args.show, states_dir))
        print("  the recorded calls: %s" % args.log)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
