## BYTES = movex_read_bytes (FILE): every byte of FILE, as a uint8 column.
function bytes = movex_read_bytes (file)
  fid = fopen (file, "r");
  if (fid < 0)
    error ("movex_read_bytes: cannot open %s", file);
  endif
  bytes = fread (fid, Inf, "uint8=>uint8");
  fclose (fid);
endfunction
