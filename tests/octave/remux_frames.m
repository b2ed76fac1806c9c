## FRAMES = remux_frames (PATH, WIDTH, HEIGHT): every video frame of PATH as
## decoded by ffmpeg, an H x W x 3 x N uint8 array (RGB, top row first).
## Each decoded frame once: a bare stream's guessed timestamps would have
## ffmpeg repeat frames to keep a constant rate.
function frames = remux_frames (path, width, height)
  raw = [tempname(pwd ()) ".rgb"];
  [status, output] = system (sprintf ("ffmpeg -v error -nostdin -y -i '%s' -map 0:v:0 -fps_mode passthrough -f rawvideo -pix_fmt rgb24 '%s'",
                                      path, raw));
  if (status != 0)
    error ("remux_frames: ffmpeg cannot decode %s: %s", path, output);
  endif
  fid = fopen (raw, "r");
  data = fread (fid, Inf, "uint8=>uint8");
  fclose (fid);
  delete (raw);
  count = numel (data) / (3 * width * height);
  if (count != fix (count))
    error ("remux_frames: %s decodes to %d bytes, not whole %dx%d frames", path, numel (data), width, height);
  endif
  frames = permute (reshape (data, 3, width, height, count), [3 2 1 4]);
endfunction
