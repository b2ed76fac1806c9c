## N = movex_thread_count (): the number of threads of this Octave process.
function n = movex_thread_count ()
  n = str2double (regexp (fileread ("/proc/self/status"), 'Threads:\s*(\d+)', "tokens", "once"){1});
endfunction
