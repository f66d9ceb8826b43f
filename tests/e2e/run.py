#!/usr/bin/env python3
"""End-to-end runner: runs the built vorn on case data and compares what it did.

usage: run.py VORN GROUP_DIR [NAME_FILTER]

A group folder holds cases in two forms.

A case folder (any subfolder that has a file `cmd`):
  cmd      the arguments after `vorn`, in shell quoting ("" is an empty argument)
  env      optional, KEY=VALUE lines added to a clean environment; `-KEY` removes one
  stdin    optional, bytes given on standard input (else empty input)
  in/      optional, copied into a fresh working folder, the current folder of the run
  stdout, stderr   the expected bytes (an absent file means: nothing)
  stdout.it, stderr.it   optional: the case runs once more with `--lang it` before its
           arguments and must print these instead; code and files are as for the first run
  code     the expected exit code (absent: 0)
  after/   optional, the whole working folder expected afterwards; when absent the
           folder must be left exactly as `in/` was

A table file `*.cases`: cases of one line each, blocks opened by `=== name`:
  cmd: ARGS            env: KEY=VALUE (repeatable)     code: N
  in: FOLDER           (relative to the group folder)  stdin: TEXT (added, no line feed)
  stdout: TEXT         stderr: TEXT  (a line feed is added; `stderr:` alone means nothing)
  stdout~ TEXT         stderr~ TEXT  (the output must contain TEXT; "\\n" in TEXT is a line feed)
  mkfifo: NAME         make a FIFO in the working folder before the run
  copy: FROM TO        copy a file of the working folder under another name before the run
  chmod: MODE NAME     set the mode (octal) of a file or folder of the working folder; the
                       run is then made as an unprivileged user, so that rights hold for it
  stdin+: TEXT         adds TEXT and a line feed to standard input (repeatable)
  claude: FOLDER       as a case folder's claude/ (relative to the group folder)
Outputs and files are always compared; an unstated output must be empty. In `cmd:`, `copy:`,
`stdout` and `stderr` lines `\\xNN` stands for that byte (names that are not UTF-8; in `cmd:`
inside single quotes, where the backslash stays).

Cases that call the model (the stand-in `claude` beside vorn, in stand-ins/):
  claude/  control files of the stand-in (tests/stand-ins/claude.cpp); "@WORK@" in them
           becomes the working folder. The stand-in comes first on PATH, the call log goes
           outside the working folder.
  calls    the expected number of model calls
  request-added  the bytes the second request adds to the first one

VORN_E2E_UPDATE=1 rewrites the expected stdout/stderr/code of case folders from the run, and
their after/ folder when they have one.
"""
import os
import pathlib
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

TIMEOUT = 60


def tree(root):
    """Every file and folder under root: relative path -> bytes (None for a folder)."""
    out = {}
    if root is None or not root.exists():
        return out
    for p in sorted(root.rglob("*")):
        rel = p.relative_to(root).as_posix()
        if p.is_symlink():
            out[rel] = ("link", os.readlink(p))
        elif p.is_dir():
            out[rel] = None
        elif p.is_file():
            out[rel] = p.read_bytes()
        else:
            out[rel] = ("special",)
    return out


def clean_env(extra, own):
    """The run's environment: ours in part, then `own`, then the case's."""
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LC_ALL": "C.UTF-8"}
    for key in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "TMPDIR"):
        if key in os.environ:
            env[key] = os.environ[key]
    env.update(own)
    for item in extra:
        if item.startswith("-"):
            env.pop(item[1:], None)
        else:
            k, _, v = item.partition("=")
            env[k] = v
    return env


def octets(text):
    """The text's UTF-8 bytes, each `\\xNN` in it replaced by that byte."""
    return re.sub(rb'\\x([0-9a-fA-F]{2})', lambda m: bytes([int(m.group(1), 16)]), text.encode())


def run_case(vorn, name, case):
    """case: dict with cmd, env, stdin, in_dir, stdout, stderr, code, after, contains, fifos."""
    failures = []
    # A run as another user needs a folder that user can reach, whatever TMPDIR says.
    as_other = bool(case.get("chmods")) and os.geteuid() == 0
    with tempfile.TemporaryDirectory(prefix="vorn-e2e-", dir="/tmp" if as_other else None) as tmp:
        work = pathlib.Path(tmp) / "work"
        if case["in_dir"] is not None:
            shutil.copytree(case["in_dir"], work, symlinks=True)
        else:
            work.mkdir()
        for f in case.get("fifos", []):
            os.mkfifo(work / f)
        for src, dst in case.get("copies", []):
            shutil.copyfile(work / src, os.path.join(bytes(work), dst))
        before = tree(work)
        prefix = []
        own, home = {}, tmp
        if case.get("chmods"):
            if as_other:
                # Root reads everything: run as nobody, who may enter the working folder. The
                # files stay root's, in root's group, whose rights are everyone's: a file nobody
                # writes takes his group.
                os.chmod(tmp, 0o755)
                for p in [work] + list(work.rglob("*")):
                    if not p.is_symlink():
                        os.chmod(p, 0o777 if p.is_dir() else 0o666)
                prefix = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]
                # His own home and temporary folder: ours may be closed to him.
                home, own["TMPDIR"] = os.path.join(tmp, "home"), os.path.join(tmp, "tmp")
                for made in (home, own["TMPDIR"]):
                    os.mkdir(made, 0o700)
                    os.chown(made, 65534, 65534)
            for mode, name in case["chmods"]:
                os.chmod(work / name, mode)
        env = clean_env(case["env"], own)
        env["HOME"] = home
        control = pathlib.Path(tmp) / "claude"
        if case.get("claude") is not None:
            control.mkdir()
            for f in case["claude"].iterdir():
                (control / f.name).write_bytes(f.read_bytes().replace(b"@WORK@", str(work).encode()))
            env["CLAUDE_STANDIN_DIR"] = str(control)
            env["PATH"] = str(pathlib.Path(vorn).parent / "stand-ins") + ":" + env["PATH"]
            env["VORN_REGISTRO"] = str(pathlib.Path(tmp) / "log" / "chiamate.tsv")
        try:
            argv = prefix + [vorn] + [octets(a) for a in shlex.split(case["cmd"])]
            proc = subprocess.run(argv, cwd=work, env=env, input=case["stdin"], capture_output=True,
                                  timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            return [f"{name}: timed out after {TIMEOUT} s"], None
        got = {"stdout": proc.stdout, "stderr": proc.stderr, "code": proc.returncode}
        if proc.returncode != case["code"]:
            failures.append(f"exit code {proc.returncode}, expected {case['code']}")
        for stream in ("stdout", "stderr"):
            want = case[stream]
            if want is not None and got[stream] != want:
                failures.append(f"{stream} differs:\n--- expected\n{want.decode(errors='replace')}"
                                f"--- got\n{got[stream].decode(errors='replace')}")
        for stream, part in case.get("contains", []):
            if part not in got[stream]:
                failures.append(f"{stream} lacks {part!r}:\n{got[stream].decode(errors='replace')}")
        failures += model_calls(case, control)
        for _, target in case.get("chmods", []):
            os.chmod(work / target, 0o700)  # let the comparison read it again
        expected_tree = tree(case["after"]) if case["after"] is not None else before
        after = tree(work)
        got["after"] = after
        if after != expected_tree:
            keys = sorted(set(after) | set(expected_tree))
            diff = [k for k in keys if after.get(k, "<none>") != expected_tree.get(k, "<none>")]
            failures.append("files differ: " + ", ".join(diff))
    return [f"{name}: {f}" for f in failures], got


def model_calls(case, control):
    """What the stand-in saw against the case's expectations."""
    failures = []
    if case.get("calls") is not None:
        calls = int((control / "calls").read_text()) if (control / "calls").exists() else 0
        if calls != case["calls"]:
            failures.append(f"{calls} model calls, expected {case['calls']}")
    if case.get("request_added") is not None:
        first = read_opt(control / "call.1" / "stdin") or b""
        second = read_opt(control / "call.2" / "stdin") or b""
        if not second.startswith(first) or second[len(first):] != case["request_added"]:
            failures.append("the second request is not the first one followed by:\n"
                            + case["request_added"].decode(errors="replace")
                            + "--- second request after the first one's length\n"
                            + second[len(first):].decode(errors="replace"))
    return failures


def read_opt(path):
    return path.read_bytes() if path.exists() else None


def folder_cases(group):
    for d in sorted(p for p in group.rglob("*") if (p / "cmd").is_file()):
        case = {
            "cmd": (d / "cmd").read_text().strip("\n"),
            "env": [l for l in read_opt(d / "env").decode().splitlines() if l] if (d / "env").exists() else [],
            "stdin": read_opt(d / "stdin") or b"",
            "in_dir": d / "in" if (d / "in").is_dir() else None,
            "stdout": read_opt(d / "stdout") or b"",
            "stderr": read_opt(d / "stderr") or b"",
            "code": int((d / "code").read_text()) if (d / "code").exists() else 0,
            "after": d / "after" if (d / "after").is_dir() else None,
            "claude": d / "claude" if (d / "claude").is_dir() else None,
            "calls": int((d / "calls").read_text()) if (d / "calls").exists() else None,
            "request_added": read_opt(d / "request-added"),
            "suffix": "",
        }
        name = d.relative_to(group).as_posix()
        yield name, d, case
        if (d / "stdout.it").exists() or (d / "stderr.it").exists():
            # The Italian twin: the same run in the other language.
            yield name + " (it)", d, dict(case, cmd="--lang it " + case["cmd"], suffix=".it",
                                          stdout=read_opt(d / "stdout.it") or b"",
                                          stderr=read_opt(d / "stderr.it") or b"")


def table_cases(group):
    for table in sorted(group.glob("*.cases")):
        case, name = None, None
        lines = table.read_text(encoding="utf-8").splitlines() + ["=== <end>"]
        for line in lines:
            if line.startswith("=== "):
                if case is not None:
                    yield f"{table.name}:{name}", None, case
                name = line[4:].strip()
                case = {"cmd": "", "env": [], "stdin": b"", "in_dir": None, "stdout": b"",
                        "stderr": b"", "code": 0, "after": None, "contains": [], "fifos": [],
                        "copies": [], "chmods": [], "claude": None}
                continue
            if case is None or not line.strip() or line.startswith("#"):
                continue
            for sep in (":", "~"):
                key, found, value = line.partition(sep)
                if found and key in ("cmd", "env", "code", "in", "stdin", "stdin+", "stdout", "stderr",
                                     "mkfifo", "copy", "chmod", "claude", "calls"):
                    break
            else:
                raise SystemExit(f"{table}: cannot read line: {line}")
            value = value[1:] if value.startswith(" ") else value
            if sep == "~":
                case["contains"].append((key, octets(value.replace("\\n", "\n"))))
                case[key] = None  # only the part is compared
            elif key == "cmd":
                case["cmd"] = value
            elif key == "env":
                case["env"].append(value)
            elif key == "code":
                case["code"] = int(value)
            elif key == "in":
                case["in_dir"] = group / value
                case["after"] = None
            elif key == "stdin":
                case["stdin"] += value.encode()
            elif key == "stdin+":
                case["stdin"] += (value + "\n").encode()
            elif key == "claude":
                case["claude"] = group / value
            elif key == "calls":
                case["calls"] = int(value)
            elif key == "mkfifo":
                case["fifos"].append(value)
            elif key == "copy":
                src, dst = value.split(None, 1)
                case["copies"].append((src, octets(dst)))
            elif key == "chmod":
                mode, target = value.split(None, 1)
                case["chmods"].append((int(mode, 8), target))
            else:
                case[key] = octets(value + "\n") if value else b""


def main():
    vorn, group = os.path.abspath(sys.argv[1]), pathlib.Path(sys.argv[2])
    pattern = sys.argv[3] if len(sys.argv) > 3 else ""
    update = os.environ.get("VORN_E2E_UPDATE") == "1"
    failures, failed, count = [], 0, 0
    for name, folder, case in list(folder_cases(group)) + list(table_cases(group)):
        if pattern not in name:
            continue
        count += 1
        problems, got = run_case(vorn, name, case)
        if problems and update and folder is not None and got is not None:
            for stream in ("stdout", "stderr"):
                target = folder / (stream + case["suffix"])
                if got[stream]:
                    target.write_bytes(got[stream])
                elif target.exists():
                    target.unlink()
            if got["code"] != 0:
                (folder / "code").write_text(f"{got['code']}\n")
            elif (folder / "code").exists():
                (folder / "code").unlink()
            if (folder / "after").is_dir():
                shutil.rmtree(folder / "after")
                for rel, content in got["after"].items():
                    if content is None:
                        (folder / "after" / rel).mkdir(parents=True, exist_ok=True)
                    elif isinstance(content, bytes):
                        (folder / "after" / rel).parent.mkdir(parents=True, exist_ok=True)
                        (folder / "after" / rel).write_bytes(content)
                (folder / "after").mkdir(exist_ok=True)
            print(f"updated {name}")
            problems = []
        failures += problems
        failed += 1 if problems else 0
    for f in failures:
        print("FAIL", f)
    print(f"{count - failed} passed, {failed} failed")
    sys.exit(1 if failures or count == 0 else 0)


if __name__ == "__main__":
    main()
