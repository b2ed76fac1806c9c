## [STDERR, STDOUT, STATUS] = movex_child (CODE[, LIMIT[, SETUP]]): runs Octave CODE in
## a child octave-cli with the extensions and the test helpers on its path,
## in the current directory, and returns what it wrote to the process's
## standard error and output streams (C-level writes of the extensions
## included) and its exit status. With LIMIT, a child still running after
## LIMIT seconds is killed (a hang guard: its status is then 137; [] for
## none). SETUP, shell commands run first in the child's shell, sets the
## child's limits (e.g. "ulimit -n 256").
function [err_text, out_text, status] = movex_child (code, limit = [], setup = "")
  cli = getenv ("MOVEX_OCTAVE_CLI");
  if (isempty (cli))
    error ("movex_child: MOVEX_OCTAVE_CLI is not set (the test runner sets it)");
  endif
  mex_dir = fileparts (which ("movexGrab"));
  helpers = fileparts (mfilename ("fullpath"));
  script = fullfile (pwd (), "child_code.m");
  fid = fopen (script, "w");
  fputs (fid, code);
  fclose (fid);
  guard = "";
  if (! isempty (limit))
    guard = sprintf ("timeout -s KILL %d ", limit);
  endif
  if (! isempty (setup))
    guard = [setup "; exec " guard];
  endif
  command = sprintf ("%s'%s' --no-gui --norc --quiet --no-history --eval \"addpath ('%s'); addpath ('%s'); source ('%s');\" > child_out.txt 2> child_err.txt",
                     guard, cli, mex_dir, helpers, script);
  status = system (command);
  err_text = fileread ("child_err.txt");
  out_text = fileread ("child_out.txt");
endfunction
