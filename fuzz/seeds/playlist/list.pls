[playlist]
NumberOfEntries=1
File1=Three.mp3
