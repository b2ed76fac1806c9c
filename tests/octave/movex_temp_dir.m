## CLEANUP = movex_temp_dir (): changes into a fresh temporary directory and
## returns the onCleanup object that, when cleared, changes back and
## removes the directory with everything in it.
function cleanup = movex_temp_dir ()
  work_dir = tempname ();
  mkdir (work_dir);
  home_dir = cd (work_dir);
  cleanup = onCleanup (@() leave (home_dir, work_dir));
endfunction

function leave (home_dir, work_dir)
  cd (home_dir);
  confirm_recursive_rmdir (false, "local");
  rmdir (work_dir, "s");
endfunction
