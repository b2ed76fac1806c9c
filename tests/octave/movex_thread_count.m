## N = movex_thread_count ([NAME]): the number of threads of this Octave
## process; with NAME, of those named NAME.
function n = movex_thread_count (name)
  if (nargin == 0)
    n = str2double (regexp (fileread ("/proc/self/status"), 'Threads:\s*(\d+)', "tokens", "once"){1});
    return;
  endif
  tasks = dir ("/proc/self/task");
  tasks = tasks(! ismember ({tasks.name}, {".", ".."}));
  n = 0;
  for t = 1:numel (tasks)
    [fid, msg] = fopen (fullfile ("/proc/self/task", tasks(t).name, "comm"));
    if (fid >= 0)  # a thread may have ended since the listing
      n += strcmp (strtrim (fgetl (fid)), name);
      fclose (fid);
    endif
  endfor
endfunction
