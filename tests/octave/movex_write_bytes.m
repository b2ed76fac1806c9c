## movex_write_bytes (FILE, BYTES): FILE made (or replaced) holding BYTES.
function movex_write_bytes (file, bytes)
  fid = fopen (file, "w");
  if (fid < 0)
    error ("movex_write_bytes: cannot create %s", file);
  endif
  fwrite (fid, bytes, "uint8");
  fclose (fid);
endfunction
