## conversion_ffmpeg_bench (label, input, work_dir, repeats): movexRemux of
## `input` against ffmpeg writing the same uncompressed BGR AVI
## (-c:v rawvideo -pix_fmt bgr24 -an), alternately in one Octave process.
## Ours is the call, ffmpeg its whole process. The first round warms the
## file cache and checks both outputs: the same frame count, sizes within
## 1 %. Prints a ROW line.
function conversion_ffmpeg_bench (label, input, work_dir, repeats)
  output = fullfile (work_dir, "bench_ffmpeg_out.avi");
  ffm = sprintf ("ffmpeg -loglevel error -y -i '%s' -c:v rawvideo -pix_fmt bgr24 -an '%s'", input, output);
  ours = zeros (1, repeats); peer = zeros (1, repeats);
  for r = 0:repeats
    delete_if_there (output);
    t = tic (); movexRemux (input, output); ours_t = toc (t);
    if (r == 0) [ours_size, ours_frames] = measure (output); endif
    delete_if_there (output);
    t = tic (); status = system (ffm); peer_t = toc (t);
    if (status != 0) error ("conversion_ffmpeg_bench: ffmpeg failed on %s", input); endif
    if (r == 0)
      [peer_size, peer_frames] = measure (output);
      if (ours_frames != peer_frames || abs (ours_size - peer_size) > 0.01 * peer_size)
        error ("conversion_ffmpeg_bench: movexRemux wrote %d frames in %d bytes, ffmpeg %d in %d", ours_frames,
               ours_size, peer_frames, peer_size);
      endif
    else
      ours(r) = ours_t; peer(r) = peer_t;
    endif
  endfor
  delete_if_there (output);
  ratios = ours ./ peer;
  printf ("ROW|%s|s|%.2f|%.2f|%.2f|%.2f|%.2f|%.2f|%.3f|%.3f|%.3f|1.00|%s\n", label,
          median (ours), min (ours), max (ours), median (peer), min (peer), max (peer),
          median (ours) / median (peer), min (ratios), max (ratios),
          "ffmpeg -i IN -c:v rawvideo -pix_fmt bgr24 -an OUT (whole process; ours: the movexRemux call)");
endfunction

function [bytes, frames] = measure (file)
  bytes = stat (file).size;
  [status, text] = system (sprintf (["ffprobe -v error -select_streams v:0 -show_entries stream=nb_frames ", ...
                                     "-of csv=p=0 '%s'"], file));
  if (status != 0) error ("conversion_ffmpeg_bench: ffprobe cannot read %s", file); endif
  frames = str2double (text);
endfunction

function delete_if_there (file)
  if (exist (file, "file")) delete (file); endif
endfunction
