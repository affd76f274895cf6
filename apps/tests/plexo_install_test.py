#!/usr/bin/env python3
"""plexo-install from outside: the table listing, a missing cabfiles folder and an empty one,
cabinets gcab made installed into the components folder and removed again, a bad cabinet."""
import os
import shutil
import subprocess
import sys
import tempfile

PROGRAM = sys.argv[1]
failures = []


def run(args, folder, config=None):
    env = dict(os.environ, PLEXO_CABFILES_FOLDER=folder)
    if config:
        env.update(PLEXO_CONFIG_FOLDER=config, PLEXO_REGISTRY_FILE=os.path.join(config, "registry"))
    return subprocess.run([PROGRAM] + args, env=env, capture_output=True, text=True, timeout=60)


def check(name, condition, detail=""):
    if not condition:
        failures.append(f"{name}: {detail}")


with tempfile.TemporaryDirectory() as tmp:
    cabfiles = os.path.join(tmp, "cabfiles")
    os.mkdir(cabfiles)
    open(os.path.join(cabfiles, "LuGridU.cab"), "w").close()

    r = run(["--list"], cabfiles)
    rows = r.stdout.splitlines()
    check("list status", r.returncode == 0, r.stderr)
    check("list rows", len(rows) == 21, r.stdout)
    grid = [row.split() for row in rows if " LuGridU.cab " in row]
    check("list grid row", len(grid) == 1 and grid[0][2:] == [
        "LuGridU.ocx", "LuGridU.inf", "{71E7ACA0-EF63-4055-9894-229B056E9C31}", "1", "-"], grid)
    check("list absent row", rows and rows[0].split()[5] == "0", rows[:1])

    # A missing folder, or a file in its place, is told once, by the program, naming it: not
    # by the installer's box, which asks for a "cabfiles" sub folder wherever the setting
    # points.
    for name, want in [("missing", "the cabfiles folder does not exist: put the cabinet files "
                        "there"),
                       ("afile", "not a folder: the cabinet files go in a folder")]:
        folder = os.path.join(tmp, name)
        if name == "afile":
            open(folder, "w").close()
        r = run([], folder)
        told = [line for line in r.stderr.splitlines() if line.startswith(("plexo-", "["))]
        check(f"{name} folder status", r.returncode == 1, r.returncode)
        check(f"{name} folder told once", told == [
            f"plexo-install: [{folder}] {want}, or name their folder with PLEXO_CABFILES_FOLDER "
            "(setting cabfiles_folder)"], r.stderr)
        check(f"{name} folder without the box", "Create sub folder" not in r.stderr, r.stderr)
    r = run([], os.path.join(tmp, "missing"))
    check("missing folder report", r.stdout == "", r.stdout)

    empty = os.path.join(tmp, "empty")
    os.mkdir(empty)
    r = run([], empty)
    lines = r.stdout.splitlines()
    check("empty folder status", r.returncode == 1, r.returncode)
    check("empty folder report", len(lines) == 21 and all(
        line.endswith(" [QNI-73046] No files.") for line in lines), r.stdout)
    check("empty folder cause", f"plexo-install: [{empty}] holds none of the components' "
          "cabinet files: nothing was installed" in r.stderr, r.stderr)

    # A mode that waits for Install meets no user: the run ends without installing, and says
    # why.
    for mode in ("1", "3", "8"):
        r = run([mode], empty)
        check(f"mode {mode} waits for Install", r.returncode == 1 and
              f"plexo-install: MODE {mode} waits for a user to press Install" in r.stderr and
              r.stdout == "", (r.returncode, r.stdout, r.stderr))

    r = run(["1", "2"], empty)
    check("two modes", r.returncode == 2 and "usage:" in r.stderr, r.stderr)
    for mode in ("12", "x", "-"):
        r = run([mode], empty)
        check(f"mode {mode!r} refused", r.returncode == 2 and "bad MODE" in r.stderr and
              r.stdout == "", r.stderr)

    # A folder that does not exist is named with the setting that moves it.
    r = run([], "/nonexistent")
    check("missing folder named", "plexo-install: [/nonexistent] the cabfiles folder does not "
          "exist" in r.stderr and "PLEXO_CABFILES_FOLDER" in r.stderr, r.stderr)

INF = ("[version]\r\nsignature=\"$CHICAGO$\"\r\n[Add.Code]\r\n{m}={m}\r\n[{m}]\r\n"
       "file-win32-x86=thiscab\r\nclsid={c}\r\nFileVersion={v}\r\n")


def make_cabinet(folder, cab, files):
    with tempfile.TemporaryDirectory() as source:
        for name, content in files.items():
            with open(os.path.join(source, name), "w") as f:
                f.write(content)
        subprocess.run(["gcab", "-c", os.path.join(folder, cab)] + sorted(files), cwd=source,
                       check=True)


with tempfile.TemporaryDirectory() as tmp:
    cabfiles = os.path.join(tmp, "cabfiles")
    config = os.path.join(tmp, "config")
    components = os.path.join(config, "components")
    os.mkdir(cabfiles)
    rows = {"LuGridU": ("{71E7ACA0-EF63-4055-9894-229B056E9C31}", ".ocx", "3,1,0,7"),
            "LuTreeU": ("{C1781C5C-0C32-40F2-8927-46FE4BCB5B87}", ".ocx", "2,0,0,1")}
    for name, (clsid, ext, version) in rows.items():
        make_cabinet(cabfiles, name + ".cab", {
            name + ext: "module " + name,
            name + ".inf": INF.format(m=name + ext, c=clsid, v=version)})

    r = run([], cabfiles, config)
    report = dict(line.split(" ", 1) for line in r.stdout.splitlines())
    check("install status", r.returncode == 0, r.stderr)
    check("install report", report.get("LuGridU.cab") == "[QNI-73051] Completed installation "
          "successfully." and report.get("LuTreeU.cab", "").startswith("[QNI-73051]"), r.stdout)
    check("install files", sorted(os.listdir(components)) == [
        "LuGridU.inf", "LuGridU.ocx", "LuTreeU.inf", "LuTreeU.ocx"], os.listdir(components))
    check("components folder mode", os.stat(components).st_mode & 0o777 == 0o700,
          oct(os.stat(components).st_mode))

    # The other boxes still reach standard error: mode 4 confirms at the end.
    r = run(["4"], cabfiles, config)
    check("boxes shown", r.returncode == 0 and
          "] Completed installation successfully." in r.stderr, (r.returncode, r.stderr))

    r = run(["--list"], cabfiles, config)
    listed = {row.split()[1]: row.split()[6] for row in r.stdout.splitlines()}
    check("list versions", listed.get("LuGridU.cab") == "3,1,0,7" and
          listed.get("LuTreeU.cab") == "2,0,0,1" and listed.get("LuTabU.cab") == "-", listed)

    r = run(["0"], cabfiles, config)
    check("remove status", r.returncode == 0, r.stderr)
    check("remove files", os.listdir(components) == [], os.listdir(components))
    r = run(["--list"], cabfiles, config)
    check("list after removal", all(row.endswith(" -") for row in r.stdout.splitlines()),
          r.stdout)

    # Without a registry file named, what one run installs is recorded in the user's data
    # folder (mode 0600), so the next run and --list see it.
    data = os.path.join(tmp, "data")
    env = {k: v for k, v in os.environ.items() if k != "PLEXO_REGISTRY_FILE"}

    def run_default(args):
        return subprocess.run([PROGRAM] + args, capture_output=True, text=True, timeout=60,
                              env=dict(env, PLEXO_CABFILES_FOLDER=cabfiles, XDG_DATA_HOME=data,
                                       PLEXO_CONFIG_FOLDER=config))

    r = run_default([])
    check("default registry install", r.returncode == 0, r.stderr)
    registry = os.path.join(data, "plexos", "registry")
    check("default registry file", os.path.isfile(registry) and
          os.stat(registry).st_mode & 0o777 == 0o600, os.listdir(tmp))
    r = run_default(["--list"])
    listed = {row.split()[1]: row.split()[6] for row in r.stdout.splitlines()}
    check("default registry list", listed.get("LuGridU.cab") == "3,1,0,7", r.stdout)
    r = run_default(["0"])
    check("default registry removal", r.returncode == 0, r.stderr)

    # Under the test runner a registry file the caller names is still the one recorded into
    # (by its path, or by a name in the configuration folder), while the user's own file is
    # never touched without one.
    for named, path in [(os.path.join(tmp, "named", "registry"), os.path.join(tmp, "named", "registry")),
                        ("relative-registry", os.path.join(config, "relative-registry"))]:
        testing = dict(env, PLEXO_TESTING="1", PLEXO_REGISTRY_FILE=named,
                       PLEXO_CABFILES_FOLDER=cabfiles, XDG_DATA_HOME=data,
                       PLEXO_CONFIG_FOLDER=config)
        r = subprocess.run([PROGRAM], capture_output=True, text=True, timeout=60, env=testing)
        check(f"test mode install {named}", r.returncode == 0, r.stderr)
        check(f"test mode registry file {named}", os.path.isfile(path), r.stderr)
        r = subprocess.run([PROGRAM, "--list"], capture_output=True, text=True, timeout=60,
                           env=testing)
        listed = {row.split()[1]: row.split()[6] for row in r.stdout.splitlines()}
        check(f"test mode list {named}", listed.get("LuGridU.cab") == "3,1,0,7", r.stdout)
        subprocess.run([PROGRAM, "0"], capture_output=True, timeout=60, env=testing)
    shutil.rmtree(data)
    r = subprocess.run([PROGRAM], capture_output=True, text=True, timeout=60,
                       env=dict(env, PLEXO_TESTING="1", PLEXO_CABFILES_FOLDER=cabfiles,
                                XDG_DATA_HOME=data, PLEXO_CONFIG_FOLDER=config))
    check("test mode leaves the user's registry alone", r.returncode == 0 and
          not os.path.exists(data), r.stderr)
    subprocess.run([PROGRAM, "0"], capture_output=True, timeout=60,
                   env=dict(env, PLEXO_TESTING="1", PLEXO_CABFILES_FOLDER=cabfiles,
                            PLEXO_CONFIG_FOLDER=config))

    # A cabinet whose entry climbs out of the folder fails its row with the cause.
    bad = os.path.join(tmp, "bad")
    os.mkdir(bad)
    make_cabinet(bad, "LuTabU.cab", {"LuTabU.inf": "[Add.Code]\r\n", "aax": "x"})
    with open(os.path.join(bad, "LuTabU.cab"), "r+b") as f:
        data = f.read().replace(b"aax\0", b"../\0")
        f.seek(0)
        f.write(data)
    r = run([], bad, config)
    report = dict(line.split(" ", 1) for line in r.stdout.splitlines())
    check("bad cabinet row", report.get("LuTabU.cab", "").startswith("[QNI-73036]"), r.stdout)
    check("bad cabinet cause", "refused entry name" in r.stderr, r.stderr)
    check("bad cabinet nothing placed", os.listdir(components) == [] and
          not os.path.exists(os.path.join(tmp, "x")), os.listdir(components))

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("plexo-install: all checks passed")
