"""A copy of a folder of regular files, as the tests that run the tool on one state many times
make it."""
import os
import shutil


def copy_folder(template, path):
    """Copies the folder `template` of regular files to `path`, each file with its owner, mode
    and extended attributes (its access list among them)."""
    for source, target in [(template, path)] + [(os.path.join(template, name), os.path.join(path, name))
                                                for name in os.listdir(template)]:
        if source == template:
            os.mkdir(target)
        else:
            shutil.copyfile(source, target)
        st = os.stat(source)
        os.chown(target, st.st_uid, st.st_gid)
        os.chmod(target, st.st_mode & 0o7777)
        for name in os.listxattr(source):
            os.setxattr(target, name, os.getxattr(source, name))
    return path
