[pla]
ï»¿ile://rO Entlaÿÿþÿÿ÷ÿÿÿÿ=*hreŠ.mp3
